// What a terminal or locale without UTF-8 gets for code page 437: the VT100
// alternate character set for lines, shades and blocks, one printable ASCII
// character for every character (so columns stay), and transcripts made of
// those.
#include <gtest/gtest.h>
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/text_screen.h"

// VT100 letters: l ┌  k ┐  m └  j ┘  t ├  u ┤  w ┬  v ┴  n ┼  q ─  x │
// a checker board, 0 solid block.
TEST(Cp437Fallback, LinesBlocksAndShadesComeFromTheAlternateSet)
{
    struct Case {
        uint8_t character;
        char letter;
        const char* what;
    } cases[] = {
        {0xDA, 'l', "┌"}, {0xBF, 'k', "┐"}, {0xC0, 'm', "└"}, {0xD9, 'j', "┘"},
        {0xC3, 't', "├"}, {0xB4, 'u', "┤"}, {0xC2, 'w', "┬"}, {0xC1, 'v', "┴"},
        {0xC5, 'n', "┼"}, {0xC4, 'q', "─"}, {0xB3, 'x', "│"},
        // double and mixed lines keep their shape in single lines
        {0xC9, 'l', "╔"}, {0xBC, 'j', "╝"}, {0xCD, 'q', "═"}, {0xBA, 'x', "║"},
        {0xCE, 'n', "╬"}, {0xD1, 'w', "╤"}, {0xB5, 'u', "╡"}, {0xD3, 'm', "╙"},
        {0xB0, 'a', "░"}, {0xB1, 'a', "▒"}, {0xB2, 'a', "▓"},
        {0xDB, '0', "█"}, {0xDC, '0', "▄"}, {0xDF, '0', "▀"},
        // not line drawing: ASCII, letters, the small square of the backup lines
        {'-', 0, "-"}, {0x84, 0, "ä"}, {0xFE, 0, "■"}, {0xAF, 0, "»"}, {0xE0, 0, "α"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineDrawingLetter(c.character), c.letter) << c.what;
}

TEST(Cp437Fallback, EveryCharacterHasOnePrintableAscii)
{
    for (int c = 0; c < 256; ++c) {
        char ascii = NearestAscii(static_cast<uint8_t>(c));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "character " << c;
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(ascii, c);
        }
    }
    struct Case {
        uint8_t character;
        char ascii;
        const char* what;
    } cases[] = {
        {0x8E, 'A', "Ä"}, {0x94, 'o', "ö"}, {0x81, 'u', "ü"}, {0xE1, 's', "ß"},
        {0x82, 'e', "é"}, {0xDA, '+', "┌"}, {0xC5, '+', "┼"}, {0xC4, '-', "─"},
        {0xCD, '=', "═"}, {0xB3, '|', "│"}, {0xBA, '|', "║"}, {0xFE, '#', "■"},
        {0xB1, '#', "▒"}, {0x00, ' ', "NUL"}, {0xFF, ' ', "no-break space"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestAscii(c.character), c.ascii) << c.what;
}

TEST(Cp437Fallback, TranscriptsFollowTheEncoding)
{
    TextScreen screen;
    const char row[] = "\xDA\xC4\xBF \x8E\xFE";   // ┌─┐ Ä■
    for (int i = 0; row[i]; ++i)
        screen.Put(i, 0, static_cast<uint8_t>(row[i]), 0x07);
    screen.Clear(0x07);
    screen.Put(0, 0, 0xB3, 0x07);                   // │ on the last page
    EXPECT_EQ(screen.Transcript(TextEncoding::Utf8), "┌─┐ Ä■\n\f\n│\n");
    EXPECT_EQ(screen.Transcript(TextEncoding::Ascii), "+-+ A#\n\f\n|\n");
    EXPECT_EQ(screen.Text(TextEncoding::Ascii).substr(0, 2), "|\n");
}
