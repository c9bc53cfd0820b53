// The video services on an in-memory text page that the terminal draws.
#include "platform/platform.h"
#include "platform/host/terminal/page.h"
#include "platform/host/terminal/terminal.h"

uint8_t VideoMode() { return Page().screen.mode; }
void VideoSetMode(uint8_t mode) { Page().screen.mode = mode; }

void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute)
{
    Page().screen.Put(column, row, character, attribute);
}

void VideoScrollUp(uint8_t attribute) { Page().screen.ScrollUp(attribute); }
void VideoClear(uint8_t attribute) { Page().screen.Clear(attribute); }

void VideoCursor(uint8_t& column, uint8_t& row)
{
    column = static_cast<uint8_t>(Page().screen.cursorColumn);
    row = static_cast<uint8_t>(Page().screen.cursorRow);
}

void VideoSetCursor(uint8_t column, uint8_t row)
{
    Page().screen.cursorColumn = column;
    Page().screen.cursorRow = row;
}

void VideoSetBlink(bool blinking) { Page().screen.blinking = blinking; }

void VideoBell()
{
    TerminalDraw();   // flushes; the terminal bell follows the screen
}
