// Testing a hard disk and reading one sector by CHS through the BIOS. The
// CHS bytes go to the BIOS as the partition entry stores them, so no
// cylinder is ever recomputed; a failed transfer is not retried.
#include "disk/sector_access.h"
#include "disk/bios_drive.h"

// Every disk number the run uses has passed here first, so no transfer is
// ever formed for a number without a drive.
bool DiskReady(uint8_t hardDisk)
{
    if (!HasBiosDrive(hardDisk))
        return false;
    // No reset here: the test must not disturb a disk that may not exist.
    return DiskTestReady(BiosDrive(hardDisk));
}

void ReadSector(uint8_t hardDisk, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    uint8_t drive = BiosDrive(hardDisk);
    ResetBeforeTransfer(drive);
    DiskStatus = DiskRead(drive, head, cylinder, sector, buffer) ? 0 : 255;
}
