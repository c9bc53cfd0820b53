// Small disks for the scenarios: a master boot record with up to four
// entries and FAT boot sectors with the fields the program looks at.
#pragma once

#include <string>
#include <vector>
#include "support/scenario.h"

struct PartitionEntry {
    uint8_t boot = 0, type = 0;
    uint8_t head = 0, sectorByte = 0, cylinderByte = 0;   // start, as stored
    uint32_t firstSector = 0, sectors = 0;
};

// An entry whose start CHS is worked out from its LBA with the geometry.
PartitionEntry EntryAt(const DiskGeometry& geometry, uint32_t lba, uint8_t type, uint32_t sectors,
                       bool active = false);
Sector MasterBootRecord(const std::vector<PartitionEntry>& entries);

// A FAT boot sector as a formatter would leave it: jump, OEM name, BPB for
// the geometry, drive 80h, serial, label, file-system type, filler code, 55AAh.
Sector FatBootSector(const std::string& oem, const std::string& fileSystem, uint32_t totalSectors,
                     uint32_t hiddenSectors, const DiskGeometry& geometry);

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
