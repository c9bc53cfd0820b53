// The boot sector field texts the install run reports.
#include "bootsector/field_texts.h"
#include "dialogue/run_state.h"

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
