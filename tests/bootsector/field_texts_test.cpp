// The texts of the boot sector's fields, taken from buffer A.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "bootsector/field_texts.h"
#include "dialogue/run_state.h"

namespace {
std::string Bytes(const Text& text) { return std::string(text.chars, text.length); }

TEST(SectorText, TakesTheBytesAsTheyAre)
{
    std::memset(BufferA, 0, sizeof BufferA);
    std::memcpy(BufferA + 3, "MS\0IN\x01\xFF" "1", 8);
    Text text;
    SectorText(3, 10, text);
    EXPECT_EQ(Bytes(text), std::string("MS\0IN\x01\xFF" "1", 8));
    SectorText(5, 4, text);
    EXPECT_EQ(text.length, 0);
    SectorText(255, 255, text);
    EXPECT_EQ(text.length, 1);
}

TEST(SizeText, ShowsTheThirtyTwoBitCountAndMegabytes)
{
    struct Case {
        uint8_t count[4];
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {{0, 0, 64, 0}, "4194304 * 512 bytes = 2048 MB"},
             {{255, 255, 255, 255}, "4294967295 * 512 bytes = 2097151 MB"},
             {{0, 0, 0, 0}, "0 * 512 bytes = 0 MB"},
             {{0xC1, 0x40, 0x1F, 0}, "2048193 * 512 bytes = 1000 MB"},
             {{0xFF, 0x07, 0, 0}, "2047 * 512 bytes = 0 MB"},
         }) {
        std::memset(BufferA, 0, sizeof BufferA);
        BufferA[19] = 0x40;   // a 16-bit count is not looked at
        std::memcpy(BufferA + 32, c.count, 4);
        Text text;
        SizeText(text);
        EXPECT_EQ(Bytes(text), c.text);
    }
}
}  // namespace
