// The geometry of a host disk: worked out from the partition table as
// partitioning tools do, the BIOS translation for the size, and the rule
// that a CHS outside the geometry or past the end is a failed transfer.
#include <cstring>
#include <gtest/gtest.h>
#include "platform/host/disks/geometry.h"
#include "support/disk_image.h"

namespace {
struct Extent {
    uint32_t first, count;
};

// The entries a partitioning tool writes for these extents and that geometry.
std::vector<PartitionEntry> EntriesFor(int heads, int sectorsPerTrack, const std::vector<Extent>& extents)
{
    std::vector<PartitionEntry> entries;
    for (const Extent& extent : extents)
        entries.push_back(EntryAt({1024, heads, sectorsPerTrack}, extent.first, 0x06, extent.count));
    return entries;
}

Sector TableFor(int heads, int sectorsPerTrack, const std::vector<Extent>& extents, bool signature = true)
{
    return MasterBootRecord(EntriesFor(heads, sectorsPerTrack, extents), signature);
}

uint32_t Cylinders(int n, int heads, int sectorsPerTrack) { return uint32_t(n) * heads * sectorsPerTrack; }

TEST(GeometryFromPartitionTable, SolvesHeadsAndSectorsFromTheEntries)
{
    struct Case {
        const char* name;
        Sector mbr;
        bool found;
        HostGeometry geometry;
        std::string reason;
    };
    const uint32_t c16 = Cylinders(1, 16, 63), c64 = Cylinders(1, 64, 63), c255 = Cylinders(1, 255, 63);
    std::vector<PartitionEntry> disagreeing = EntriesFor(16, 63, {{63, 519 * c16}});
    disagreeing[0].firstSector = 64;   // the start LBA one off its CHS
    std::vector<PartitionEntry> zeroSectors = EntriesFor(16, 63, {{63, 519 * c16}});
    zeroSectors[0].start.sector = zeroSectors[0].end.sector = 0;   // sector 0 is no CHS at all
    for (const Case& c : std::vector<Case>{
             {"16/63", TableFor(16, 63, {{63, 519 * c16 - 63}}), true, {16, 63}, ""},
             {"64/63, two partitions", TableFor(64, 63, {{63, 200 * c64 - 63}, {200 * c64, 300 * c64}}), true, {64, 63}, ""},
             {"64/32", TableFor(64, 32, {{32, 1000 * 64 * 32 - 32}}), true, {64, 32}, ""},
             {"255/63 with an entry clamped at cylinder 1023",
              TableFor(255, 63, {{63, 1000 * c255 - 63}, {1000 * c255, 3000 * c255}}), true, {255, 63}, ""},
             {"only clamped entries", TableFor(255, 63, {{1100 * c255, 1000 * c255}}), false, {},
              "the partition table has no entry whose CHS fields can be used"},
             {"an empty table", TableFor(16, 63, {}), false, {},
              "the partition table has no entry whose CHS fields can be used"},
             {"sector 0 in every CHS", MasterBootRecord(zeroSectors), false, {},
              "the partition table has no entry whose CHS fields can be used"},
             {"no signature", TableFor(16, 63, {{63, 519 * c16}}, false), false, {},
              "no partition table (no 55h AAh signature)"},
             {"a partition within cylinder 0 leaves the heads open", TableFor(16, 63, {{63, c16 - 63}}), false, {},
              "the partition table's CHS and LBA fields fit more than one geometry"},
             {"CHS and LBA that disagree", MasterBootRecord(disagreeing), false, {},
              "the partition table's CHS and LBA fields fit no geometry"},
         }) {
        SCOPED_TRACE(c.name);
        HostGeometry geometry;
        std::string reason;
        ASSERT_EQ(GeometryFromPartitionTable(c.mbr.data(), geometry, reason), c.found);
        if (c.found) {
            EXPECT_EQ(geometry.heads, c.geometry.heads);
            EXPECT_EQ(geometry.sectorsPerTrack, c.geometry.sectorsPerTrack);
        } else {
            EXPECT_EQ(reason, c.reason);
        }
    }
}

TEST(BiosTranslation, FewestHeadsThatKeepTheCylindersWithin1024)
{
    struct Case {
        uint64_t sectors;
        int heads;
    };
    const uint64_t limit = 1024 * 63;   // sectors per head
    for (const Case& c : std::vector<Case>{{1, 16},
                                           {16 * limit, 16},
                                           {16 * limit + 1, 32},
                                           {32 * limit + 1, 64},
                                           {64 * limit + 1, 128},
                                           {128 * limit + 1, 255},
                                           {uint64_t(1) << 40, 255}}) {
        HostGeometry geometry = BiosTranslation(c.sectors);
        EXPECT_EQ(geometry.heads, c.heads) << c.sectors << " sectors";
        EXPECT_EQ(geometry.sectorsPerTrack, 63);
    }
}

// What int 13h gives a drive of more than 1024 cylinders: the answers of
// int 13h AH=08h measured on SeaBIOS and the Bochs BIOS under QEMU, the
// IDE drive given that geometry and bios-chs-trans lba, large and none
// (scripts/figures_bios_translation.sh), and the LBA-assisted rule of the
// fewest heads that keep 1024 cylinders.
TEST(BiosTranslationsOf, WhatTheBiosesGiveADriveOfMoreThan1024Cylinders)
{
    struct Expected {
        int heads, sectorsPerTrack;
        unsigned translations;
    };
    struct Case {
        const char* name;
        uint64_t cylinders;
        HostGeometry drive;
        uint64_t sectors;   // the disk's
        std::vector<Expected> found;
    };
    const unsigned lba = TranslationLba, large = TranslationLarge, none = TranslationNone;
    for (const Case& c : std::vector<Case>{
             {"2 GB: LBA and LARGE alike", 4160, {16, 63}, 4160 * 16 * 63, {{128, 63, lba | large}, {16, 63, none}}},
             {"8.4 GB: LARGE stops at 128 heads", 16383, {16, 63}, 16383 * 16 * 63,
              {{255, 63, lba}, {128, 63, large}, {16, 63, none}}},
             {"32 sectors: LBA makes 63 of them, LARGE keeps them", 4000, {16, 32}, 4000 * 16 * 32,
              {{32, 63, lba}, {64, 32, large}, {16, 32, none}}},
             // 1058400 sectors: more than 1024 x 16 x 63, so the fewest heads
             // are 32; the BIOSes round 16.4 down and give 16.
             {"just over 504 MiB: the two LBA rules differ", 1050, {16, 63}, 1050 * 16 * 63,
              {{32, 63, lba | large}, {16, 63, lba | none}}},
             {"15 heads: LARGE to 60", 3000, {15, 17}, 3000 * 15 * 17, {{16, 63, lba}, {60, 17, large}, {15, 17, none}}},
             {"a disk larger than its header's drive: LBA by either size", 4160, {16, 63}, 8400 * 16 * 63,
              {{128, 63, lba | large}, {255, 63, lba}, {16, 63, none}}},
             {"1024 cylinders: the drive's own, no translation", 1024, {16, 63}, 1024 * 16 * 63, {}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<TranslatedGeometry> found = BiosTranslationsOf(c.cylinders, c.drive, c.sectors);
        ASSERT_EQ(found.size(), c.found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].geometry.heads, c.found[i].heads) << i;
            EXPECT_EQ(found[i].geometry.sectorsPerTrack, c.found[i].sectorsPerTrack) << i;
            EXPECT_EQ(found[i].translations, c.found[i].translations) << i;
        }
    }
    EXPECT_EQ(TranslationNames(TranslationLba | TranslationLarge), "LBA-assisted or LARGE translation");
    EXPECT_EQ(TranslationNames(TranslationLarge), "LARGE translation");
    EXPECT_EQ(TranslationNames(TranslationLba | TranslationNone), "LBA-assisted translation or none");
    EXPECT_EQ(TranslationNames(TranslationNone), "no translation");
}

TEST(LbaOfChs, OutsideTheGeometryOrPastTheEndFails)
{
    struct Case {
        const char* name;
        HostGeometry geometry;
        uint64_t sectors;
        uint8_t head, cylinder, sector;
        int64_t lba;   // -1: the transfer fails
    };
    const uint64_t disk = 64 * 16 * 63;   // 64 cylinders of 16/63
    for (const Case& c : std::vector<Case>{
             {"the master boot record", {16, 63}, disk, 0, 0, 1, 0},
             {"the last sector of a track", {16, 63}, disk, 0, 0, 63, 62},
             {"the next head", {16, 63}, disk, 1, 0, 1, 63},
             {"sector 0", {16, 63}, disk, 0, 0, 0, -1},
             {"a sector above the sectors per track", {16, 32}, disk, 0, 0, 33, -1},
             {"the last head", {16, 63}, disk, 15, 0, 1, 15 * 63},
             {"a head above the last", {16, 63}, disk, 16, 0, 1, -1},
             {"the last sector of the disk", {16, 63}, disk, 15, 63, 63, int64_t(disk) - 1},
             {"the first sector past the end", {16, 63}, disk, 0, 64, 1, -1},
             {"cylinder bits 8-9 from the sector byte", {16, 63}, 1024 * 16 * 63, 2, 0x05, 0x41, (261 * 16 + 2) * 63},
             {"cylinder 1023 past the end of a smaller disk", {16, 63}, disk, 0, 0xFF, 0xC1, -1},
             {"a part cylinder at the end is reachable", {16, 63}, disk + 10, 0, 64, 10, int64_t(disk) + 9},
             {"but not beyond its last sector", {16, 63}, disk + 10, 0, 64, 11, -1},
         }) {
        uint64_t lba = 0;
        bool ok = LbaOfChs(c.geometry, c.sectors, c.head, c.cylinder, c.sector, lba);
        EXPECT_EQ(ok ? int64_t(lba) : -1, c.lba) << c.name;
    }
}
}  // namespace
