// The video services: int 10h for the mode, the cursor, the blink bit and
// the scrolling; the cells written straight into the text page.
#include "platform/platform.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/register_frame.h"

static uint16_t TextPageSegment = 0xB800;

static void NoteMode(uint8_t mode) { TextPageSegment = mode == 7 ? 0xB000 : 0xB800; }

static void Video(RegisterFrame& frame) { IntCall(0x10, &frame, &frame); }

// int 10h AH=0Fh: current video mode in AL.
uint8_t VideoMode()
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x0F;
    Video(frame);
    NoteMode(frame.al);
    return frame.al;
}

// int 10h AH=00h: set video mode AL.
void VideoSetMode(uint8_t mode)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.al = mode;
    Video(frame);
    NoteMode(mode);
}

void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute)
{
    FarWrite16(TextPageSegment, uint16_t((row * ScreenColumns + column) * 2),
               uint16_t(character | attribute << 8));
}

// int 10h AH=06h over the whole screen: AL rows up (0 clears), BH the
// attribute of the new rows, CX top left, DX bottom right.
static void ScrollWindowUp(uint8_t rows, uint8_t attribute)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x06;
    frame.al = rows;
    frame.bh = attribute;
    frame.dh = ScreenRows - 1;
    frame.dl = ScreenColumns - 1;
    Video(frame);
}

void VideoScrollUp(uint8_t attribute) { ScrollWindowUp(1, attribute); }
void VideoClear(uint8_t attribute) { ScrollWindowUp(0, attribute); }

// int 10h AH=03h, BH=0: cursor row DH, column DL of page 0.
void VideoCursor(uint8_t& column, uint8_t& row)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x03;
    Video(frame);
    column = frame.dl;
    row = frame.dh;
}

// int 10h AH=02h, BH=0: cursor of page 0 to row DH, column DL.
void VideoSetCursor(uint8_t column, uint8_t row)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x02;
    frame.dh = row;
    frame.dl = column;
    Video(frame);
}

// int 10h AX=1003h: BL=1 blinking text, BL=0 bright backgrounds.
void VideoSetBlink(bool blinking)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ax = 0x1003;
    frame.bl = blinking;
    Video(frame);
}

// int 10h AH=0Eh with the bell character: the BIOS sounds the speaker.
void VideoBell()
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ax = 0x0E07;
    Video(frame);
}
