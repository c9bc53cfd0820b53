// The scenarios' usual disk, and what an install leaves of a sector.
#include "support/disk_fixtures.h"

#include <cstring>
#include "dialogue/run_state.h"
#include "layout/boot_sector.h"

Sector Osr2Disk::Osr2BootSector() const
{
    return FatBootSector("MSWIN4.1", "FAT16   ", 2048193, osr2Start, geometry);
}

DiskSpec Osr2Disk::Make() const
{
    DiskSpec disk;
    disk.geometry = geometry;
    disk.sectors[0] = MasterBootRecord({EntryAt(geometry, osr2Start, 6, 60000, true),
                                        EntryAt(geometry, dosStart, 6, 40000)});
    disk.sectors[osr2Start] = Osr2BootSector();
    disk.sectors[dosStart] = FatBootSector("MSDOS5.0", "FAT16   ", 40000, dosStart, geometry);
    return disk;
}

// The test process's own BootTemplate is the carried image: runs change
// only their child's copy.
Sector Installed(const Sector& old)
{
    Sector sector;
    std::memcpy(sector.data(), BootTemplate, 512);
    std::memcpy(&sector[KeptFirst], &old[KeptFirst], KeptLast - KeptFirst + 1);
    return sector;
}

std::vector<uint8_t> BackupFile(const Sector& old, uint8_t disk, uint8_t partition)
{
    std::vector<uint8_t> file(old.begin(), old.end());
    file.push_back(disk);
    file.push_back(partition);
    return file;
}
