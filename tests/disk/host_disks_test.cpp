// The host program's disk options: --disk, --geometry and --show-geometry,
// the one-line errors for disks it cannot use, the hint when no disk is
// named, and transfers through the geometry it settles on.
#include <filesystem>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_image.h"

namespace {
using Result = HostCommandResult;

class HostDisks : public testing::Test {
protected:
    // A sparse image of that many bytes with these sectors (by LBA).
    std::string Image(const std::string& name, uint64_t bytes, const std::map<uint32_t, Sector>& sectors = {})
    {
        std::string path = host_.Path(name);
        WriteDiskImage(path, bytes, sectors);
        return path;
    }

    // build/tessark with these words and keys on standard input.
    Result Run(const std::string& words, const std::string& keys = "") { return host_.Run(words, keys); }

    HostCommand host_;
    const std::string folder_ = host_.Folder();
};

// One partition of type 6 from cylinder `from` (head 1 for cylinder 0) to
// the end of cylinder `to` - 1, as a partitioning tool writes it.
PartitionEntry OnePartitionEntry(int heads, int sectorsPerTrack, uint32_t from, uint32_t to)
{
    uint32_t cylinder = heads * sectorsPerTrack, first = from == 0 ? sectorsPerTrack : from * cylinder;
    return EntryAt({int(to), heads, sectorsPerTrack}, first, 0x06, to * cylinder - first);
}
Sector OnePartition(int heads, int sectorsPerTrack, uint32_t from, uint32_t to)
{
    return MasterBootRecord({OnePartitionEntry(heads, sectorsPerTrack, from, to)});
}

uint64_t Bytes(uint64_t cylinders, int heads, int sectorsPerTrack) { return cylinders * heads * sectorsPerTrack * 512; }

// A partition's first sector with a BPB for that geometry.
Sector Formatted(uint32_t first, DiskGeometry geometry) { return FatBootSector("MSWIN4.1", "FAT16   ", 60000, first, geometry); }

const std::string NoOption = "    --geometry          says nothing: not given\n",
                  NoFooter = "    image header        says nothing: none found (looked for a VHD footer and a VDI, "
                             "VMDK, HDI or HDX header)\n";

TEST_F(HostDisks, ShowGeometryTellsSizeGeometrySourceAndEveryWitness)
{
    struct Case {
        const char* name;
        uint64_t bytes;
        std::map<uint32_t, Sector> sectors;
        std::string option, geometry, found, witnesses;
    };
    Sector empty = MasterBootRecord({});
    // The 255/63 disk's second partition lies beyond cylinder 1023: its end is clamped.
    Sector clamped = MasterBootRecord(
        {OnePartitionEntry(255, 63, 0, 1000), EntryAt({1100, 255, 63}, 1000 * 255 * 63, 0x06, 100 * 255 * 63)});
    // Partition 1 starts past the end of the disk, 2 has a BPB of 0 heads.
    Sector odd = MasterBootRecord({OnePartitionEntry(16, 63, 0, 100), EntryAt({1000, 16, 63}, 600 * 16 * 63, 0x06, 1008),
                                   EntryAt({520, 16, 63}, 100 * 16 * 63, 0x06, 1008)});
    for (const Case& c : std::vector<Case>{
             {"16/63, the BPB the same", Bytes(520, 16, 63), {{0, OnePartition(16, 63, 0, 520)}, {63, Formatted(63, {520, 16, 63})}}, "",
              "520 cylinders, 16 heads, 63 sectors per track", "from the partition table",
              NoOption + NoFooter +
                  "    partition table     16 heads, 63 sectors per track\n"
                  "    BPB of partition 0  16 heads, 63 sectors per track (sector 63)\n"},
             {"64/63, a BPB formatted for 255/63", Bytes(1000, 64, 63),
              {{0, OnePartition(64, 63, 0, 1000)}, {63, Formatted(63, {1000, 255, 63})}}, "",
              "1000 cylinders, 64 heads, 63 sectors per track", "from the partition table",
              NoOption + NoFooter +
                  "    partition table     64 heads, 63 sectors per track\n"
                  "    BPB of partition 0  255 heads, 63 sectors per track (sector 63), not the geometry used\n"},
             {"255/63 with a clamped entry, no boot sectors", Bytes(1100, 255, 63), {{0, clamped}}, "",
              "1100 cylinders, 255 heads, 63 sectors per track (CHS reaches the first 1024 cylinders)",
              "from the partition table",
              NoOption + NoFooter +
                  "    partition table     255 heads, 63 sectors per track\n"
                  "    BPB of partition 0  says nothing: sector 63 holds no boot sector (no 55h AAh signature)\n"
                  "    BPB of partition 1  says nothing: sector 16065000 holds no boot sector (no 55h AAh signature)\n"},
             {"a start past the end, a BPB without heads", Bytes(520, 16, 63),
              {{0, odd}, {63, Formatted(63, {520, 16, 63})}, {100 * 16 * 63, Formatted(100 * 16 * 63, {520, 0, 63})}}, "",
              "520 cylinders, 16 heads, 63 sectors per track", "from the partition table",
              NoOption + NoFooter +
                  "    partition table     16 heads, 63 sectors per track\n"
                  "    BPB of partition 0  16 heads, 63 sectors per track (sector 63)\n"
                  "    BPB of partition 1  says nothing: its first sector, sector 604800, lies past the end of the disk\n"
                  "    BPB of partition 2  says nothing: the BPB at sector 100800 gives 0 heads and 63 sectors per "
                  "track, beyond the BIOS's\n"},
             {"an empty partition table", 600 << 20, {{0, empty}}, "", "609 cylinders, 32 heads, 63 sectors per track",
              "from the BIOS translation for the disk's size",
              NoOption + NoFooter +
                  "    partition table     says nothing: the partition table has no entry whose CHS fields can be used\n"
                  "    BPBs                says nothing: no partition to read one from\n"},
             {"no partition table", 100 << 20, {}, "", "203 cylinders, 16 heads, 63 sectors per track",
              "from the BIOS translation for the disk's size",
              NoOption + NoFooter +
                  "    partition table     says nothing: no partition table (no 55h AAh signature)\n"
                  "    BPBs                says nothing: no partition to read one from\n"},
             {"--geometry over the table", Bytes(520, 16, 63), {{0, OnePartition(16, 63, 0, 520)}, {63, Formatted(63, {520, 16, 63})}},
              " --geometry 255/63", "32 cylinders, 255 heads, 63 sectors per track",
              "given with --geometry\n  conflict: the partition table does not fit the geometry used, 255 heads, 63 "
              "sectors per track (given with --geometry): partition 0 ends at cylinder 519, head 15, sector 63, which "
              "is sector 8338742 under 255/63, but its LBA field says 524159; --geometry 16/63 fits the table",
              "    --geometry          255 heads, 63 sectors per track\n" + NoFooter +
                  "    partition table     16 heads, 63 sectors per track, not the geometry used\n"
                  "    BPB of partition 0  16 heads, 63 sectors per track (sector 63), not the geometry used\n"},
         }) {
        SCOPED_TRACE(c.name);
        std::string path = Image("disk.img", c.bytes, c.sectors);
        Result result = Run("--disk " + path + c.option + " --show-geometry");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "hard disk 0 (BIOS drive 80h): " + path + "\n  size:     " + std::to_string(c.bytes) +
                                  " bytes, " + std::to_string(c.bytes / 512) + " sectors\n  geometry: " + c.geometry +
                                  "\n  found:    " + c.found + "\n  witnesses:\n" + c.witnesses);
    }
}

TEST_F(HostDisks, EachDiskInOrderWithItsOwnGeometry)
{
    std::string first = Image("first.img", 1 << 20), second = Image("second.img", 2 << 20);
    Result result = Run("--disk " + first + " --geometry 4/32 --disk " + second + " --show-geometry");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    size_t second0 = result.out.find("hard disk 1 (BIOS drive 81h): " + second + "\n");
    EXPECT_EQ(result.out.find("hard disk 0 (BIOS drive 80h): " + first + "\n  size:     1048576 bytes, 2048 sectors\n"
                              "  geometry: 16 cylinders, 4 heads, 32 sectors per track\n  found:    given with --geometry\n"
                              "  witnesses:\n    --geometry          4 heads, 32 sectors per track\n"),
              0u)
        << result.out;
    ASSERT_NE(second0, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  found:    from the BIOS translation for the disk's size\n", second0), std::string::npos)
        << "the second disk has a geometry of its own: " << result.out;
    Result none = Run("--show-geometry");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err.rfind("tessark: no disk is named", 0), 0u) << none.err;
}

TEST_F(HostDisks, DisksAndOptionsItCannotUseAreOneLineErrors)
{
    std::string small = Image("small.img", 100);
    std::filesystem::create_directory(folder_ + "/folder");
    std::string missing = folder_ + "/missing.img";
    struct Case {
        std::string words, error;
    };
    for (const Case& c : std::vector<Case>{
             {"--disk " + missing, "cannot open disk " + missing + ": No such file or directory"},
             {"--disk " + small, small + " is too small for a disk: 100 bytes, less than one 512-byte sector"},
             {"--disk " + folder_ + "/folder", folder_ + "/folder is neither a disk image file nor a block device"},
             {"--disk", "--disk needs a value (see tessark --help)"},
             {"--geometry 16/63 --disk " + small, "--geometry applies to the --disk before it, and there is none"},
             {"--disk " + small + " --geometry 16/64",
              "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not 16/64"},
             {"--disk " + small + " --geometry 0/63",
              "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not 0/63"},
             {"--disk " + small + " --geometry 16x63",
              "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not 16x63"},
         }) {
        Result result = Run(c.words, "c");
        EXPECT_EQ(result.exitCode, 1) << c.words;
        EXPECT_EQ(result.err, "tessark: " + c.error + "\n") << c.words;
        EXPECT_EQ(result.out, "") << c.words;
    }
}

// The core can only say that a hard disk does not answer; the host adds
// how to name one.
TEST_F(HostDisks, AHardDiskNotNamedGetsAHint)
{
    std::string disk = Image("disk.img", Bytes(520, 16, 63), {{0, OnePartition(16, 63, 0, 520)}});
    Result second = Run("--disk " + disk + " -- -HD:1", "c");
    EXPECT_NE(second.out.find("Hard disk 1 not found !"), std::string::npos);
    EXPECT_EQ(second.err, "tessark: hard disk 1 is not named: --disk PATH names hard disks 0, 1, ... in order, "
                          "and only 1 disk is named\n");

    EXPECT_EQ(Run("--disk " + disk, "x").err, "") << "no hint while every disk asked for is there";
}

// The partition's boot sector is found only through the geometry its table
// was written for: worked out, or given; a given one the table contradicts
// is refused before the dialogue, as it would read another sector.
TEST_F(HostDisks, TransfersGoThroughTheGeometry)
{
    const uint64_t start = 10 * 64 * 63;
    Sector mbr = MasterBootRecord({EntryAt({1000, 64, 63}, start, 0x06, 990 * 64 * 63)});
    std::string disk = Image("disk.img", Bytes(1000, 64, 63), {{0, mbr}, {start, BootSector("MSWIN4.1")}});
    const std::string row = "│     0     │ NO   │ BIGDOS │    0 │   10 │    1   │ MSWIN4.1 │  <- use\n";
    for (const std::string option : {"", " --geometry 64/63"}) {
        Result result = Run("--disk " + disk + option, "c\x1b");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(row), std::string::npos) << option << "\n" << result.out;
    }
    Result wrong = Run("--disk " + disk + " --geometry 16/63", "c\x1b");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "tessark: --geometry 16/63 does not fit the partition table of " + disk +
                             ": partition 0 starts at cylinder 10, head 0, sector 1, which is sector 10080 under "
                             "16/63, but its LBA field says 40320. Leave out --geometry to use the table's own "
                             "geometry (tessark --disk " + disk + " --show-geometry shows it), or give the one the "
                             "table was made with\n");
}
}  // namespace

namespace {
// Opening a disk reads its master boot record once, for the image format,
// the geometry and --show-geometry's witnesses alike.
TEST_F(HostDisks, OpeningADiskReadsItsMasterBootRecordOnce)
{
    if (!HostCommand::HasStrace())
        GTEST_SKIP() << "strace is missing (Debian: strace): the reads cannot be counted";
    std::string image = Image("d.img", Bytes(130, 16, 63),
                              {{0, OnePartition(16, 63, 0, 130)}, {63, Formatted(63, {130, 16, 63})}});
    ASSERT_EQ(host_.Shell("ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.txt -P d.img -e trace=pread64 "
                          TESSARK_HOST_BINARY " --disk d.img --show-geometry >out.txt 2>err.txt"),
              0)
        << HostCommand::Slurp(host_.Path("err.txt"));
    std::string trace = HostCommand::Slurp(host_.Path("trace.txt"));
    int firstSectorReads = 0;
    for (size_t at = trace.find("pread64("); at != std::string::npos; at = trace.find("pread64(", at + 1)) {
        std::string call = trace.substr(at, trace.find('\n', at) - at);
        firstSectorReads += call.find(", 512, 0)") != std::string::npos;
    }
    EXPECT_EQ(firstSectorReads, 1) << trace;
}
}  // namespace
