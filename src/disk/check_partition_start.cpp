// The chosen partition's first sector: read before anything is saved,
// merged or compared, and the platform's look at where it lies, before the
// backup and the write: only it knows how its CHS addresses map onto the disk.
#include "disk/sector_access.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "disk/bios_drive.h"

void ReadChosenSector(uint8_t* buffer)
{
    const ChsAddress& start = PartitionSlots[ChosenPartition].start;
    ReadSector(RunOptions.hardDisk, start.head, start.cylinder, start.sector, buffer);
}

void ReadChosenPartition()
{
    ReadChosenSector(BufferA);
    if (DiskStatus != 0) {
        WritePieces(TAG(" ERROR: "));
        AbortRun(" The boot sector of the chosen partition cannot be read !", NoChangesMade);
    }
}

void CheckChosenPartitionStart()
{
    const PartitionSlot& slot = PartitionSlots[ChosenPartition];
    DiskCheckPartitionStart(BiosDrive(RunOptions.hardDisk), slot.start.head, slot.start.cylinder, slot.start.sector,
                            slot.firstSector);
}
