// The boot sector field texts the install run reports.
#include "bootsector/field_texts.h"
#include "dialogue/run_state.h"
#include "layout/boot_sector.h"
#include "layout/little_endian.h"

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
    uint32_t count = LittleEndian32(BufferA + BpbTotalSectors32);
    TextClear(result);
    TextAppendNumber(result, count);
    TextAppend(result, " * 512 bytes = ");
    TextAppendNumber(result, count / 2048);   // count * 512 / 1 MiB without overflow
    TextAppend(result, " MB");
}
