// The scenarios' usual disk, and what an install leaves of a sector.
#pragma once

#include <string>
#include <vector>
#include "support/disk_image.h"
#include "support/scenario.h"

// Hard disk 0 as the dialogue expects it: partition 0 an OSR2 FAT16
// partition ("MSWIN4.1"), partition 1 a DOS one ("MSDOS5.0"), 2 and 3 empty.
struct Osr2Disk {
    DiskGeometry geometry;
    uint32_t osr2Start = 63, dosStart = 63 * 16 * 20;
    DiskSpec Make() const;
    Sector Osr2BootSector() const;
};

// The sector an install writes: the template with bytes 3..61 of old.
Sector Installed(const Sector& old);
std::vector<uint8_t> BackupFile(const Sector& old, uint8_t disk, uint8_t partition);
