// A disk's first sector told apart: a partition's FAT boot sector (or a
// disk formatted without partitions) against a master boot record, on
// sectors built field by field; host_list_test.cpp has the refusal on
// images made by mkfs.fat and sfdisk.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include "platform/host/disks/whole_disk.h"
#include "support/disk_image.h"

namespace {
const DiskGeometry Geometry{130, 16, 63};
const uint64_t DiskSectors = 130 * 16 * 63;

// A FAT16 partition's sector whose loader bytes lie where a table would.
Sector PartitionSector() { return FatBootSector("MSWIN4.1", "FAT16   ", 2048193, 63, Geometry); }

// The table area of a sector filled with these entries, the rest kept.
Sector WithEntries(Sector sector, const std::vector<PartitionEntry>& entries)
{
    Sector mbr = MasterBootRecord(entries);
    std::memcpy(&sector[0x1BE], &mbr[0x1BE], 64);
    return sector;
}

TEST(WholeDisk, AFatBootSectorWithoutATableIsAPartition)
{
    const PartitionEntry first = EntryAt(Geometry, 63, 0x06, 20000), second = EntryAt(Geometry, 20160, 0x06, 20000);
    struct Case {
        const char* name;
        std::function<void(Sector&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"its loader's bytes where the entries would be", [](Sector&) {}},
             {"zeros where the entries would be (a disk formatted without partitions)",
              [](Sector& s) { s = WithEntries(s, {}); }},
             {"a boot flag of neither 00h nor 80h", [&](Sector& s) {
                  s = WithEntries(s, {first});
                  s[0x1BE + 16] = 0x01;
              }},
             {"an entry at sector 0", [&](Sector& s) { s = WithEntries(s, {EntryAt(Geometry, 0, 0x06, 20000)}); }},
             {"an entry of no sectors", [&](Sector& s) { s = WithEntries(s, {EntryAt(Geometry, 63, 0x06, 0)}); }},
             {"an entry past the disk's end",
              [&](Sector& s) { s = WithEntries(s, {EntryAt(Geometry, 63, 0x06, uint32_t(DiskSectors))}); }},
             {"entries over each other", [&](Sector& s) { s = WithEntries(s, {first, EntryAt(Geometry, 20000, 0x06, 100)}); }},
             {"a near jump", [](Sector& s) { s[0] = 0xE9; }},
             {"FAT32's file-system type, behind its longer BPB", [](Sector& s) {
                  std::memset(&s[0x36], 0, 8);
                  std::memcpy(&s[0x52], "FAT32   ", 8);
              }},
             {"FAT12's file-system type", [](Sector& s) { std::memcpy(&s[0x36], "FAT12   ", 8); }},
         }) {
        SCOPED_TRACE(c.name);
        Sector sector = PartitionSector();
        c.change(sector);
        EXPECT_TRUE(IsPartitionNotDisk(sector.data(), DiskSectors));
    }
    // Two entries side by side are a table, whatever the rest of the sector holds.
    EXPECT_FALSE(IsPartitionNotDisk(WithEntries(PartitionSector(), {first, second}).data(), DiskSectors));
}

// A sector that is not plainly a FAT boot sector is never one, even with
// no table in it: it is shown as a master boot record, as before.
TEST(WholeDisk, OnlyAPlainFatBootSectorIsAPartition)
{
    struct Case {
        const char* name;
        std::function<void(Sector&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"no jump", [](Sector& s) { s[0] = 0x33; }},
             {"a short jump without its NOP", [](Sector& s) { s[2] = 0x00; }},
             {"sectors of 1024 bytes", [](Sector& s) { PutLe16(&s[0x0B], 1024); }},
             {"no sectors per cluster", [](Sector& s) { s[0x0D] = 0; }},
             {"3 sectors per cluster", [](Sector& s) { s[0x0D] = 3; }},
             {"no reserved sector", [](Sector& s) { PutLe16(&s[0x0E], 0); }},
             {"no FAT", [](Sector& s) { s[0x10] = 0; }},
             {"three FATs", [](Sector& s) { s[0x10] = 3; }},
             {"no file-system type", [](Sector& s) { std::memcpy(&s[0x36], "        ", 8); }},
             {"no 55h AAh", [](Sector& s) { s[0x1FF] = 0; }},
             {"zeros", [](Sector& s) { s.fill(0); }},
         }) {
        SCOPED_TRACE(c.name);
        Sector sector = WithEntries(PartitionSector(), {});
        c.change(sector);
        EXPECT_FALSE(IsPartitionNotDisk(sector.data(), DiskSectors));
    }
}

// A master boot record with its entries, whatever its code: none, or code
// that starts with a short jump and a BPB's worth of a FAT sector's bytes.
TEST(WholeDisk, AMasterBootRecordIsNeverAPartition)
{
    const Sector table = MasterBootRecord({EntryAt(Geometry, 63, 0x06, 20097, true), EntryAt(Geometry, 20160, 0x06, 20000)});
    Sector jumping = table;
    Sector fat = PartitionSector();
    std::memcpy(&jumping[0], &fat[0], 62);
    for (const Sector& mbr : {table, jumping, MasterBootRecord({EntryAt(Geometry, 63, 0x0C, uint32_t(DiskSectors - 63))})})
        EXPECT_FALSE(IsPartitionNotDisk(mbr.data(), DiskSectors));
}
}  // namespace
