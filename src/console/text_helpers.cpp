// Upper-casing with the German umlauts and the boot sector field texts.
#include "console/text_helpers.h"
#include "run/run_state.h"

void UpperCaseGerman(Text& text)
{
    for (uint8_t i = 0; i < text.length; ++i) {
        uint8_t c = static_cast<uint8_t>(text.chars[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 32);
        else if (c == 132)      // a umlaut
            c = 142;
        else if (c == 148)      // o umlaut
            c = 153;
        else if (c == 129)      // u umlaut
            c = 154;
        text.chars[i] = static_cast<char>(c);
    }
}

void SectorText(uint8_t first, uint8_t last, Text& result)
{
    TextClear(result);
    if (first > last)
        return;
    for (uint16_t i = first; i <= last; ++i)
        TextAppend(result, static_cast<char>(BufferA[i]));
}

void SizeText(Text& result)
{
    uint32_t count = BufferA[32] | uint32_t(BufferA[33]) << 8 | uint32_t(BufferA[34]) << 16 |
                     uint32_t(BufferA[35]) << 24;
    TextClear(result);
    TextAppendNumber(result, count);
    TextAppend(result, " * 512 bytes = ");
    TextAppendNumber(result, count / 2048);   // count * 512 / 1 MiB without overflow
    TextAppend(result, " MB");
}
