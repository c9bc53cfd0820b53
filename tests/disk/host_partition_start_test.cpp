// The last look at the chosen partition's start before anything is saved
// or written: its CHS start under the disk's geometry must be the sector
// its LBA field names, on the disk, and not the master boot record. A
// refusal names both sectors, the geometry, where it came from and what
// to do.
#include <gtest/gtest.h>
#include "platform/host/disks/partition_start.h"

namespace {
PartitionStart At(uint32_t cylinder, uint8_t head, uint8_t sector, uint32_t firstSector)
{
    return {head, uint8_t(cylinder), uint8_t(sector | (cylinder >> 2 & 0xC0)), firstSector};
}

TEST(PartitionStart, TheCheckedSectorOrARefusalThatSaysWhy)
{
    struct Case {
        const char* name;
        PartitionStart start;
        HostGeometry geometry;
        GeometrySource source;
        uint64_t sectors;
        uint64_t lba;                            // when accepted
        std::vector<std::string> words;          // in the refusal; none: accepted
        const char* header = "image header";     // the one a geometry from an image header came from
    };
    const uint64_t disk1663 = 520 * 16 * 63;
    for (const Case& c : std::vector<Case>{
             {"the usual first partition", At(0, 1, 1, 63), {16, 63}, GeometrySource::PartitionTable, disk1663, 63, {}},
             {"a partition past cylinder 255", At(300, 0, 1, 300 * 16 * 63), {16, 63},
              GeometrySource::PartitionTable, disk1663, 300 * 16 * 63, {}},
             // A 16/63 table read with 64/32: head 1, sector 1 is sector 32.
             {"a 16/63 table under --geometry 64/32", At(0, 1, 1, 63), {64, 32}, GeometrySource::Given, disk1663, 0,
              {"sector 63 by its LBA field", "is sector 32", "64 heads and 32 sectors per track",
               "given with --geometry", "Leave out --geometry", "nothing was written"}},
             {"the BIOS rule that does not fit the entry", At(1, 0, 1, 16 * 63), {32, 63}, GeometrySource::BiosRule,
              disk1663, 0,
              {"sector 1008 by its LBA field", "is sector 2016", "32 heads and 63 sectors per track",
               "BIOS translation", "--geometry HEADS/SECTORS"}},
             {"an entry that disagrees with its own table", At(10, 0, 1, 10 * 16 * 63 + 1), {16, 63},
              GeometrySource::PartitionTable, disk1663, 0,
              {"sector 10081 by its LBA field", "is sector 10080", "(from the partition table)",
               "partitioning tool"}},
             {"a head the geometry does not have", At(0, 20, 1, 63), {16, 63}, GeometrySource::Given, disk1663, 0,
              {"sector 63 by its LBA field", "head 20", "does not exist", "16 heads and 63 sectors per track"}},
             {"sector 0, which no CHS address has", At(0, 1, 0, 63), {16, 63}, GeometrySource::PartitionTable,
              disk1663, 0, {"sector 63 by its LBA field", "sector 0)", "does not exist"}},
             {"a start past the end of the image", At(600, 0, 1, 600 * 16 * 63), {16, 63},
              GeometrySource::PartitionTable, disk1663, 0,
              {"sector 604800 by its LBA field", "past the end of the disk (524160 sectors)"}},
             {"the master boot record itself", At(0, 0, 1, 0), {16, 63}, GeometrySource::PartitionTable, disk1663, 0,
              {"sector 0, the master boot record", "nothing was written"}},
             {"a VHD footer's geometry the entry does not fit", At(0, 1, 1, 63), {64, 32}, GeometrySource::ImageHeader,
              disk1663, 0,
              {"sector 63 by its LBA field", "is sector 32", "64 heads and 32 sectors per track (from the VHD footer)",
               "The partition table was made with another geometry than the VHD footer's: give that one "
               "(--geometry HEADS/SECTORS)."},
              "VHD footer"},
         }) {
        SCOPED_TRACE(c.name);
        uint64_t lba = 0;
        std::string problem;
        bool accepted = CheckPartitionStart(c.start, c.geometry, c.source, c.sectors, lba, problem, nullptr, c.header);
        EXPECT_EQ(accepted, c.words.empty()) << problem;
        if (accepted) {
            EXPECT_EQ(lba, c.lba);
        }
        for (const std::string& word : c.words)
            EXPECT_NE(problem.find(word), std::string::npos) << "'" << word << "' not in: " << problem;
    }
}
}  // namespace
