// The one UTF-8 encoder the host writes with (the terminal's code page 437
// characters, a VHD parent's UTF-16 name): each length of sequence at its
// edges, as RFC 3629 lays them out.
#include <gtest/gtest.h>
#include "platform/host/text/utf8.h"

TEST(Utf8, EachCodePointTakesTheSequenceOfItsRange)
{
    struct Case {
        char32_t code;
        const char* bytes;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE4, "\xC3\xA4"},            // ä
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x2554, "\xE2\x95\x94"},      // ╔
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F4BE, "\xF0\x9F\x92\xBE"},  // a diskette
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out = "<";
        AppendUtf8(out, c.code);
        EXPECT_EQ(out, std::string("<") + c.bytes) << std::hex << uint32_t(c.code);
    }
}
