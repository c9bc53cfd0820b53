// The video services on an in-memory text page that the terminal draws.
#include "platform/platform.h"
#include "platform/host/session.h"

uint8_t VideoMode() { return Host().screen.mode; }
void VideoSetMode(uint8_t mode) { Host().screen.mode = mode; }

void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute)
{
    Host().screen.Put(column, row, character, attribute);
}

void VideoScrollUp(uint8_t attribute) { Host().screen.ScrollUp(attribute); }
void VideoClear(uint8_t attribute) { Host().screen.Clear(attribute); }

void VideoCursor(uint8_t& column, uint8_t& row)
{
    column = static_cast<uint8_t>(Host().screen.cursorColumn);
    row = static_cast<uint8_t>(Host().screen.cursorRow);
}

void VideoSetCursor(uint8_t column, uint8_t row)
{
    Host().screen.cursorColumn = column;
    Host().screen.cursorRow = row;
}

void VideoSetBlink(bool blinking) { Host().screen.blinking = blinking; }

void VideoBell()
{
    if (Host().terminal)
        TerminalDraw();   // flushes; the terminal bell follows the screen
}
