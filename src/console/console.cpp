// Writing at the cursor: wrap after column 80, scroll at the bottom in the
// current attribute, CR, LF, BS and BEL; the break check at output points.
#include "console/console.h"
#include "console/pieces.h"
#include "platform/platform.h"

static uint8_t CurrentAttribute = 0x07;

// The console writes 80 columns: modes 2, 3 (colour) and 7 (monochrome) are
// kept, every other mode, the 40-column text modes 0 and 1 included, gives 3.
void ConsoleSetup()
{
    uint8_t mode = VideoMode();
    if (mode != 2 && mode != 3 && mode != 7)
        VideoSetMode(3);
}

void SetColors(uint8_t foreground, uint8_t background)
{
    uint8_t attribute = foreground & 0x0F;
    if (foreground > 15)
        attribute |= 0x80;
    CurrentAttribute = attribute | (background & 0x07) << 4;
}

void SetBlinkMode(bool blinking) { VideoSetBlink(blinking); }

void ClearScreen()
{
    VideoClear(CurrentAttribute);
    VideoSetCursor(0, 0);
}

// Puts one character at (column, row) and moves on; no break check.
static void PutCharacter(char character, uint8_t& column, uint8_t& row)
{
    switch (character) {
    case '\r':
        column = 0;
        return;
    case '\b':
        if (column > 0)
            --column;
        return;
    case '\a':
        VideoBell();
        return;
    case '\n':
        break;
    default:
        VideoPutCell(column, row, static_cast<uint8_t>(character), CurrentAttribute);
        if (++column < ScreenColumns)
            return;
        column = 0;
        break;
    }
    if (row + 1 < ScreenRows)
        ++row;
    else
        VideoScrollUp(CurrentAttribute);
}

static void PutCharacters(const char* characters, uint16_t count)
{
    uint8_t column, row;
    VideoCursor(column, row);
    for (uint16_t i = 0; i < count; ++i)
        PutCharacter(characters[i], column, row);
    VideoSetCursor(column, row);
}

[[noreturn]] void EndOnBreak()
{
    KeyboardDiscard();
    PutCharacters("^C\r\n", 4);
    ProgramExit(255);
}

static void OutputPoint()
{
    if (BreakTakePending())
        EndOnBreak();
}

void Write(const char* literal)
{
    uint16_t length = 0;
    while (literal[length])
        ++length;
    PutCharacters(literal, length);
    OutputPoint();
}

void Write(const Text& text)
{
    PutCharacters(text.chars, text.length);
    OutputPoint();
}

void WriteChar(char character)
{
    PutCharacters(&character, 1);
    OutputPoint();
}

void WriteNumber(uint32_t value, uint8_t width)
{
    Text text;
    TextClear(text);
    TextAppendNumber(text, value, width);
    Write(text);
}

void WriteNumberBetweenBlanks(uint8_t number)
{
    Write(" ");
    WriteNumber(number);
    Write(" ");
}

void LineEnd() { Write("\r\n"); }

void WritePieces(const char* pieces)
{
    while (*pieces) {
        if (*pieces == PIECE_COLORS_CODE[0]) {
            CurrentAttribute = static_cast<uint8_t>(pieces[1]);
            pieces += 2;
            continue;
        }
        uint16_t length = 0;
        while (pieces[length] != PIECE_END_CODE[0])
            ++length;
        PutCharacters(pieces, length);
        OutputPoint();
        pieces += length + 1;
    }
}

uint8_t CursorColumn()
{
    uint8_t column, row;
    VideoCursor(column, row);
    return column;
}

uint8_t CursorRow()
{
    uint8_t column, row;
    VideoCursor(column, row);
    return row;
}

void SetCursor(uint8_t column, uint8_t row) { VideoSetCursor(column, row); }
