// Small disks for the scenarios.
#include "support/disk_fixtures.h"

#include <cstring>
#include "dialogue/run_state.h"

namespace {
void Put16(Sector& s, size_t at, uint16_t v)
{
    s[at] = uint8_t(v);
    s[at + 1] = uint8_t(v >> 8);
}
void Put32(Sector& s, size_t at, uint32_t v)
{
    Put16(s, at, uint16_t(v));
    Put16(s, at + 2, uint16_t(v >> 16));
}
}  // namespace

PartitionEntry EntryAt(const DiskGeometry& g, uint32_t lba, uint8_t type, uint32_t sectors, bool active)
{
    PartitionEntry entry;
    entry.boot = active ? 0x80 : 0;
    entry.type = type;
    uint32_t cylinder = lba / (g.heads * g.sectorsPerTrack);
    entry.head = uint8_t(lba / g.sectorsPerTrack % g.heads);
    entry.sectorByte = uint8_t((lba % g.sectorsPerTrack + 1) | (cylinder >> 2 & 0xC0));
    entry.cylinderByte = uint8_t(cylinder);
    entry.firstSector = lba;
    entry.sectors = sectors;
    return entry;
}

Sector MasterBootRecord(const std::vector<PartitionEntry>& entries)
{
    Sector mbr{};
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        const PartitionEntry& e = entries[i];
        size_t at = 446 + 16 * i;
        mbr[at] = e.boot;
        mbr[at + 1] = e.head;
        mbr[at + 2] = e.sectorByte;
        mbr[at + 3] = e.cylinderByte;
        mbr[at + 4] = e.type;
        mbr[at + 5] = 0xFE, mbr[at + 6] = 0xFF, mbr[at + 7] = 0xFF;   // end: clamped
        Put32(mbr, at + 8, e.firstSector);
        Put32(mbr, at + 12, e.sectors);
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

Sector FatBootSector(const std::string& oem, const std::string& fileSystem, uint32_t totalSectors,
                     uint32_t hiddenSectors, const DiskGeometry& g)
{
    Sector s{};
    s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;
    std::memcpy(&s[3], (oem + "        ").data(), 8);
    Put16(s, 11, 512);
    s[13] = 32;
    Put16(s, 14, 1);
    s[16] = 2;
    Put16(s, 17, 512);
    Put32(s, 32, totalSectors);
    s[21] = 0xF8;
    Put16(s, 22, 250);
    Put16(s, 24, uint16_t(g.sectorsPerTrack));
    Put16(s, 26, uint16_t(g.heads));
    Put32(s, 28, hiddenSectors);
    s[36] = 0x80;
    s[38] = 0x29;
    Put32(s, 39, 0x1234ABCD);
    std::memcpy(&s[43], "OLD SECTOR ", 11);
    std::memcpy(&s[54], (fileSystem + "        ").data(), 8);
    for (size_t i = 62; i < 510; ++i)
        s[i] = uint8_t(0x90 + i % 7);   // stands for the old loader
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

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
    std::memcpy(&sector[3], &old[3], 59);
    return sector;
}

std::vector<uint8_t> BackupFile(const Sector& old, uint8_t disk, uint8_t partition)
{
    std::vector<uint8_t> file(old.begin(), old.end());
    file.push_back(disk);
    file.push_back(partition);
    return file;
}
