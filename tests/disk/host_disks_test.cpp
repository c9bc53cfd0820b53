// The host program's disk options: --disk, --geometry and --show-geometry,
// the one-line errors for disks it cannot use, the hint when no disk is
// named, and transfers through the geometry it settles on.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include "support/disk_image.h"

#ifndef TESSARK_HOST_BINARY
#error "the tests need the path of build/tessark"
#endif

namespace {
struct Result {
    int exitCode = -1;
    std::string out, err;
};

class HostDisks : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessark-host-disks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A sparse image of that many bytes with these sectors (by LBA).
    std::string Image(const std::string& name, uint64_t bytes, const std::map<uint32_t, Sector>& sectors = {})
    {
        std::string path = folder_ + "/" + name;
        WriteDiskImage(path, bytes, sectors);
        return path;
    }

    // build/tessark with these words and keys on standard input.
    Result Run(const std::string& words, const std::string& keys = "")
    {
        std::string in = folder_ + "/keys", out = folder_ + "/out", err = folder_ + "/err";
        std::ofstream(in) << keys;
        std::string command = std::string(TESSARK_HOST_BINARY) + " " + words + " <" + in + " >" + out + " 2>" + err;
        int status = std::system(command.c_str());
        Result result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Slurp(out);
        result.err = Slurp(err);
        return result;
    }

    static std::string Slurp(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string folder_;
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

TEST_F(HostDisks, ShowGeometryTellsSizeGeometryAndSource)
{
    struct Case {
        const char* name;
        uint64_t bytes;
        Sector mbr;
        std::string option, geometry, found;
    };
    Sector empty = MasterBootRecord({});
    // The 255/63 disk's second partition lies beyond cylinder 1023: its end is clamped.
    Sector clamped = MasterBootRecord(
        {OnePartitionEntry(255, 63, 0, 1000), EntryAt({1100, 255, 63}, 1000 * 255 * 63, 0x06, 100 * 255 * 63)});
    for (const Case& c : std::vector<Case>{
             {"16/63", Bytes(520, 16, 63), OnePartition(16, 63, 0, 520), "",
              "520 cylinders, 16 heads, 63 sectors per track", "from the partition table"},
             {"64/63", Bytes(1000, 64, 63), OnePartition(64, 63, 0, 1000), "",
              "1000 cylinders, 64 heads, 63 sectors per track", "from the partition table"},
             {"255/63 with a clamped entry", Bytes(1100, 255, 63), clamped, "",
              "1100 cylinders, 255 heads, 63 sectors per track (CHS reaches the first 1024 cylinders)",
              "from the partition table"},
             {"an empty partition table", 600 << 20, empty, "",
              "609 cylinders, 32 heads, 63 sectors per track",
              "BIOS translation for the size; the partition table has no entry whose CHS fields can be used"},
             {"no partition table", 100 << 20, {}, "",
              "203 cylinders, 16 heads, 63 sectors per track",
              "BIOS translation for the size; no partition table (no 55h AAh signature)"},
             {"--geometry over the table", Bytes(520, 16, 63), OnePartition(16, 63, 0, 520), " --geometry 255/63",
              "32 cylinders, 255 heads, 63 sectors per track",
              "given with --geometry\n  conflict: the partition table does not fit it: partition 0 ends at cylinder "
              "519, head 15, sector 63, which is sector 8338742 under 255/63, but its LBA field says 524159"},
         }) {
        SCOPED_TRACE(c.name);
        std::string path = Image("disk.img", c.bytes, {{0, c.mbr}});
        Result result = Run("--disk " + path + c.option + " --show-geometry");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "hard disk 0 (BIOS drive 80h): " + path + "\n  size:     " + std::to_string(c.bytes) +
                                  " bytes, " + std::to_string(c.bytes / 512) + " sectors\n  geometry: " + c.geometry +
                                  "\n  found:    " + c.found + "\n");
    }
}

TEST_F(HostDisks, EachDiskInOrderWithItsOwnGeometry)
{
    std::string first = Image("first.img", 1 << 20), second = Image("second.img", 2 << 20);
    Result result = Run("--disk " + first + " --geometry 4/32 --disk " + second + " --show-geometry");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("hard disk 0 (BIOS drive 80h): " + first + "\n  size:     1048576 bytes, 2048 sectors\n"
                              "  geometry: 16 cylinders, 4 heads, 32 sectors per track\n  found:    given with --geometry\n"
                              "hard disk 1 (BIOS drive 81h): " + second + "\n"),
              std::string::npos)
        << result.out;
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
                          "and 1 is named\n");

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
