// The platform's look at the chosen partition's start, before the backup
// and the write: only it knows how its CHS addresses map onto the disk.
#include "disk/sector_access.h"
#include "disk/bios_drive.h"

void CheckChosenPartitionStart()
{
    const PartitionSlot& slot = PartitionSlots[ChosenPartition];
    DiskCheckPartitionStart(BiosDrive(RunOptions.hardDisk), slot.start.head, slot.start.cylinder, slot.start.sector,
                            slot.firstSector);
}
