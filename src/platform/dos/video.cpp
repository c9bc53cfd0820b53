// The video services: int 10h for the mode, the cursor, the blink bit and
// the scrolling; the cells written straight into the text page.
#include "platform/platform.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/register_frame.h"

static uint16_t TextPageSegment = 0xB800;

static void NoteMode(uint8_t mode) { TextPageSegment = mode == 7 ? 0xB000 : 0xB800; }

// int 10h with AX, DX and BX; the other registers zero.
static RegisterFrame& Video(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0)
{
    SetRegisters(ax, dx, bx);
    return Interrupt(0x10);
}

// AH=0Fh: current video mode in AL.
uint8_t VideoMode()
{
    uint8_t mode = Video(0x0F00).al;
    NoteMode(mode);
    return mode;
}

// AH=00h: set video mode AL.
void VideoSetMode(uint8_t mode)
{
    Video(mode);
    NoteMode(mode);
}

void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute)
{
    FarWrite16(TextPageSegment, uint16_t((row * ScreenColumns + column) * 2),
               uint16_t(character | attribute << 8));
}

// AH=06h over the whole screen: AL rows up (0 clears), BH the attribute of
// the new rows, CX (zero) top left, DX bottom right.
static void ScrollWindowUp(uint8_t rows, uint8_t attribute)
{
    Video(uint16_t(0x0600 | rows), (ScreenRows - 1) << 8 | (ScreenColumns - 1), uint16_t(attribute << 8));
}

void VideoScrollUp(uint8_t attribute) { ScrollWindowUp(1, attribute); }
void VideoClear(uint8_t attribute) { ScrollWindowUp(0, attribute); }

// AH=03h, BH=0: cursor row DH, column DL of page 0.
void VideoCursor(uint8_t& column, uint8_t& row)
{
    RegisterFrame& result = Video(0x0300);
    column = result.dl;
    row = result.dh;
}

// AH=02h, BH=0: cursor of page 0 to row DH, column DL.
void VideoSetCursor(uint8_t column, uint8_t row) { Video(0x0200, uint16_t(row << 8 | column)); }

// AX=1003h: BL=1 blinking text, BL=0 bright backgrounds.
void VideoSetBlink(bool blinking) { Video(0x1003, 0, blinking); }

// AH=0Eh with the bell character: the BIOS sounds the speaker.
void VideoBell() { Video(0x0E07); }
