// --list: the partition table as the dialogue draws it and, per partition,
// what its boot sector says of itself; on an image nobody may write.
#include <sys/stat.h>
#include <filesystem>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
TEST(HostList, TableAndBootSectorsOfAReadOnlyImage)
{
    HostCommand host;
    const DiskGeometry geometry{130, 16, 63};
    DiskSpec disk = Osr2Disk{geometry}.Make();
    // Partition 2: an entry whose first sector holds no boot sector.
    disk.sectors[0] = MasterBootRecord({EntryAt(geometry, 63, 6, 20000, true), EntryAt(geometry, 20160, 6, 40000),
                                        EntryAt(geometry, 100800, 4, 1000)});
    std::string path = host.WriteDisk("d.img", disk);
    std::string before = HostCommand::Slurp(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    HostCommandResult result = host.Run("--list --disk d.img");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "hard disk 0 (BIOS drive 80h): d.img\n"
              "   Partition table of hard disk [ 0 ]\n"
              "   ┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐\n"
              "   │ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │\n"
              "   ├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤\n"
              "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSWIN4.1 │  <- use\n"
              "   │     1     │ NO   │ BIGDOS │    0 │   20 │    1   │ MSDOS5.0 │\n"
              "   │     2     │ NO   │ DOS<32 │    0 │  100 │    1   │          │\n"
              "   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
              "   └───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘\n"
              "\n"
              "   Partition  OEM name  File system  Heads  Sectors per track  Hidden sectors\n"
              "       0      MSWIN4.1  FAT16           16                 63              63\n"
              "       1      MSDOS5.0  FAT16           16                 63           20160\n"
              "       2      (no boot sector: no 55h AAh signature)\n"
              "       3      (empty)\n");
    EXPECT_EQ(HostCommand::Slurp(path), before) << "--list changed the image";
    EXPECT_FALSE(std::filesystem::exists(host.Path("BOOTSEC.ORI")));
}

// Every named disk, in order; the BPB of a disk whose BIOS geometry is not
// the one its partition was formatted with shows the difference.
TEST(HostList, EachDiskWithItsOwnGeometry)
{
    HostCommand host;
    host.WriteDisk("a.img", Osr2Disk{{130, 16, 63}}.Make());
    DiskSpec other = Osr2Disk{{130, 16, 63}}.Make();
    other.sectors[63] = FatBootSector("MSWIN4.1", "FAT16   ", 60000, 63, {130, 255, 63});
    host.WriteDisk("b.img", other);
    HostCommandResult result = host.Run("--disk a.img --list --disk b.img");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    size_t second = result.out.find("\n\nhard disk 1 (BIOS drive 81h): b.img\n   Partition table of hard disk [ 1 ]\n");
    ASSERT_NE(second, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("       0      MSWIN4.1  FAT16           16                 63              63\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("       0      MSWIN4.1  FAT16          255                 63              63\n", second),
              std::string::npos) << result.out;
}
}  // namespace

// The runs that never write open the disk for reading only (as root, whom
// a read-only file does not stop, too); an install opens it for writing
// as well when it writes.
TEST(HostList, RunsThatNeverWriteOpenTheDiskForReadingOnly)
{
    HostCommand host;
    if (!HostCommand::HasStrace())
        GTEST_SKIP() << "strace is missing (Debian: strace): the open calls cannot be seen";
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    struct Case {
        std::string words, keys, modes;
    };
    for (const Case& c : std::vector<Case>{
             {"--list --disk d.img", "", "O_RDONLY"},
             {"--disk d.img --show-geometry", "", "O_RDONLY"},
             {"--dry-run --disk d.img", "c\nyy", "O_RDONLY"},
             {"--disk d.img", "c\nyy", "O_RDONLY O_RDWR"},   // for writing only at the write
         }) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(host.OpenModes(c.words, c.keys, "d.img"), c.modes);
    }
}

// In a locale without UTF-8 the listing is plain ASCII, as the transcript.
TEST(HostList, InALocaleWithoutUtf8ItIsAscii)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    ASSERT_EQ(host.Shell("LC_ALL=C LANG=C " TESSARK_HOST_BINARY " --list --disk d.img >list.txt"), 0);
    std::string listing = HostCommand::Slurp(host.Path("list.txt"));
    EXPECT_NE(listing.find("| Partition | Boot | System |"), std::string::npos) << listing;
    EXPECT_NE(listing.find("MSWIN4.1"), std::string::npos) << listing;
    for (char c : listing)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << listing;
}
