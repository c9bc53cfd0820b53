// The OEM name of a partition, read from its first sector.
#include "disk/partition_table.h"
#include "disk/sector_access.h"
#include "layout/boot_sector.h"

void ProbeOemName(const ChsAddress& start, Text& oemName)
{
    TextClear(oemName);
    ReadSector(RunOptions.hardDisk, start.head, start.cylinder, start.sector, BufferB);
    // After a failed read buffer B still holds the previous partition's
    // sector; its name must neither show nor mark this partition.
    if (DiskStatus != 0)
        return;
    for (uint8_t i = 0; i < OemNameLength; ++i) {
        char byte = static_cast<char>(BufferB[OemNameOffset + i]);
        // Control codes would move the cursor or ring the bell on the screen.
        TextAppend(oemName, static_cast<uint8_t>(byte) < 32 ? ' ' : byte);
    }
}
