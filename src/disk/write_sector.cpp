// The one write the program makes: BootTemplate, the only buffer ever
// written to a hard disk, to one sector.
#include "disk/sector_access.h"
#include "disk/bios_drive.h"

void WriteSector(uint8_t hardDisk, uint8_t head, uint8_t cylinder, uint8_t sector)
{
    uint8_t drive = BiosDrive(hardDisk);
    ResetBeforeTransfer(drive);
    DiskStatus = DiskWrite(drive, head, cylinder, sector, BootTemplate) ? 0 : 255;
}
