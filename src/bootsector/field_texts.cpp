// The boot sector field texts the install run reports.
#include "bootsector/field_texts.h"
#include "dialogue/run_state.h"
#include "layout/boot_sector.h"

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
    const uint8_t* field = BufferA + BpbTotalSectors32;
    uint32_t count = field[0] | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
    TextClear(result);
    TextAppendNumber(result, count);
    TextAppend(result, " * 512 bytes = ");
    TextAppendNumber(result, count / 2048);   // count * 512 / 1 MiB without overflow
    TextAppend(result, " MB");
}
