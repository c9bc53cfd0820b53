// int 10h as the program uses it: the mode, the cursor of page 0, the
// blink bit, the bell and scrolling the whole screen. Each call is a moment
// at which a key that waits for a text may arrive; each scroll or clear is
// logged, so the transcript keeps rows that left the screen.
#include "harness/pc_machine.h"

namespace {
std::string Hex2(unsigned value)
{
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[value >> 4 & 15], digits[value & 15]};
}

bool TextMode(uint8_t mode) { return mode <= 3 || mode == 7; }
}  // namespace

void PcMachine::Int10()
{
    uint8_t function = AH();
    uint16_t bx = Get(UC_X86_REG_BX), cx = Get(UC_X86_REG_CX), dx = Get(UC_X86_REG_DX);
    switch (function) {
    case 0x00: {   // set mode AL; bit 7 keeps the page
        uint8_t mode = AL() & 0x7F;
        if (!TextMode(mode))
            return Fail("int 10h AH=00h: mode " + Hex2(mode) + "h is not served (text modes only)");
        LoadScreen();
        videoMode_ = mode;
        Write8(BiosData + 0x49, mode);
        Write16(BiosData + 0x4A, mode <= 1 ? 40 : 80);
        Write16(BiosData + 0x50, 0);
        if (!(AL() & 0x80)) {
            screen_.Clear(0x07);
            StoreScreen();
        }
        break;
    }
    case 0x0F:     // mode AL, columns AH, page BH
        Set(UC_X86_REG_AX, uint16_t((videoMode_ <= 1 ? 40 : 80) << 8 | videoMode_));
        Set(UC_X86_REG_BX, bx & 0x00FF);
        break;
    case 0x02:     // cursor to row DH, column DL
        if (bx >> 8 != 0)
            return Fail("int 10h AH=02h on page " + Hex2(bx >> 8) + "h: only page 0 is served");
        Write16(BiosData + 0x50, dx);
        break;
    case 0x03:     // cursor row DH, column DL; shape CX
        if (bx >> 8 != 0)
            return Fail("int 10h AH=03h on page " + Hex2(bx >> 8) + "h: only page 0 is served");
        Set(UC_X86_REG_DX, Read16(BiosData + 0x50));
        Set(UC_X86_REG_CX, 0x0607);
        break;
    case 0x06: {   // scroll up AL rows (0: clear), new rows in BH, window CX-DX
        if (cx != 0 || dx != 0x184F)
            return Fail("int 10h AH=06h on the window " + Hex2(cx >> 8) + "," + Hex2(cx & 0xFF) + "-" +
                        Hex2(dx >> 8) + "," + Hex2(dx & 0xFF) + ": only the whole screen is served");
        uint8_t rows = AL(), attribute = uint8_t(bx >> 8);
        LoadScreen();
        if (rows == 0 || rows >= 25)
            screen_.Clear(attribute);
        else
            for (uint8_t i = 0; i < rows; ++i)
                screen_.ScrollUp(attribute);
        StoreScreen();
        break;
    }
    case 0x0E:     // teletype output: only the bell
        if (AL() != 0x07)
            return Fail("int 10h AH=0Eh with character " + Hex2(AL()) +
                        "h: teletype output is not served, the console writes into the text page");
        ++run_.bells;
        break;
    case 0x10:
        if (AL() != 0x03)
            return Fail("int 10h AX=10" + Hex2(AL()) + "h is not served");
        run_.blinking = (bx & 0xFF) != 0;
        break;
    default:
        return Fail("int 10h AH=" + Hex2(function) + "h is not served");
    }
    CheckTextKeys();
}
