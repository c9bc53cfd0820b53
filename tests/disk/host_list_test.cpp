// --list: the partition table as the dialogue draws it and, per partition,
// what its boot sector says of itself and what the program makes of it; on
// an image nobody may write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/host_program.h"
#include "support/disk_fixtures.h"

namespace {
// The refusal of a disk whose first sector is a FAT boot sector.
std::string NotAWholeDisk(const std::string& disk)
{
    return "tessark: " + disk + " starts with a FAT boot sector, not a master boot record: it is a partition (or a "
           "disk formatted without partitions), not a whole disk. tessark works on the whole disk, whose master boot "
           "record lists the partitions: give --disk the disk the partition is on (for example /dev/sda, not "
           "/dev/sda1)\n";
}

// A partition given as the disk (cut out of a disk sfdisk partitioned), or
// a disk mkfs.fat formatted whole: refused on every run, before anything
// is shown or written. The disks sfdisk partitions are taken, also when
// their master boot record's code starts with a jump and the BPB of the
// partition's own sector.
TEST(HostList, APartitionGivenAsTheDiskIsRefused)
{
    if (std::system("command -v mkfs.fat >/dev/null && command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat or sfdisk is missing (Debian: dosfstools, fdisk)";
    HostCommand host;
    ASSERT_EQ(host.Shell("truncate -s 20M whole.img && mkfs.fat -F 16 whole.img >/dev/null && "
                         "truncate -s 40M parted.img && "
                         "echo 'start=2048, size=30000, type=6, bootable' | sfdisk -q parted.img && "
                         "mkfs.fat -F 16 --offset=2048 parted.img 15000 >/dev/null 2>&1 && "
                         "dd if=parted.img of=part.img bs=512 skip=2048 count=30000 status=none && "
                         "cp parted.img jumping.img && "
                         "dd if=part.img of=jumping.img bs=62 count=1 conv=notrunc status=none"),
              0);
    for (const char* image : {"whole.img", "part.img"}) {
        std::string before = HostCommand::Slurp(host.Path(image));
        for (const char* run : {"", " --list", " --show-geometry", " --yes", " --yes --partition 1"}) {
            SCOPED_TRACE(std::string(image) + run);
            HostCommandResult result = host.Run(std::string("--disk ") + image + run, "c\nyy");
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, NotAWholeDisk(image));
        }
        EXPECT_TRUE(HostCommand::Slurp(host.Path(image)) == before) << image;
        EXPECT_FALSE(std::filesystem::exists(host.Path("BOOTSEC.ORI")));
    }
    for (const char* image : {"parted.img", "jumping.img"}) {
        SCOPED_TRACE(image);
        HostCommandResult result = host.Run(std::string("--disk ") + image + " --list");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("BIGDOS │   32 │    0 │   33   │ mkfs.fat"), std::string::npos) << result.out;
    }
}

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
              "BOOTSEC.ORI: none\n"
              "\n"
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
              "              the new boot sector is not installed\n"
              "              the BPB fits the disk (16/63, partition at sector 63)\n"
              "       1      MSDOS5.0  FAT16           16                 63           20160\n"
              "              the new boot sector is not installed\n"
              "              the BPB fits the disk (16/63, partition at sector 20160)\n"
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

namespace {
// Below each partition's row: whether it carries the new sector, whether
// its BPB fits the disk as the loader uses it (the disk's heads and sectors
// per track, the partition's start as hidden sectors), and whether the
// backup is its own: of its file system (the bytes an install keeps) and
// recorded for this disk and partition.
TEST(HostList, WhatTheProgramMakesOfEachPartition)
{
    HostCommand host;
    const DiskGeometry geometry{130, 16, 63};
    const Osr2Disk osr2{geometry};
    DiskSpec disk = osr2.Make();
    disk.sectors[osr2.osr2Start] = Installed(osr2.Osr2BootSector());
    // Partition 1 formatted for 255 heads: its BPB does not fit this disk.
    Sector dos = FatBootSector("MSDOS5.0", "FAT16   ", 40000, osr2.dosStart, {130, 255, 63});
    disk.sectors[osr2.dosStart] = dos;
    host.WriteDisk("d.img", disk);
    const std::string rows =
        "       0      MSWIN4.1  FAT16           16                 63              63\n"
        "              the new boot sector is installed\n"
        "              the BPB fits the disk (16/63, partition at sector 63)\n"
        "%0"
        "       1      MSDOS5.0  FAT16          255                 63           20160\n"
        "              the new boot sector is not installed\n"
        "              the BPB does not fit the disk (16/63, partition at sector 20160)\n"
        "%1"
        "       2      (empty)\n"
        "       3      (empty)\n";
    struct Case {
        const char* name;
        std::vector<uint8_t> backup;   // empty: none
        std::string words, state, first, second;
    };
    std::vector<uint8_t> shortFile = BackupFile(osr2.Osr2BootSector(), 0, 0);
    shortFile.pop_back();
    // Saved while Linux had it mounted: the flags byte is not the partition's now.
    Sector mounted = osr2.Osr2BootSector();
    mounted[EbpbFlags] = 0x01;
    for (const Case& c : std::vector<Case>{
             {"no backup", {}, "", "BOOTSEC.ORI: none", "", ""},
             {"partition 0's", BackupFile(osr2.Osr2BootSector(), 0, 0), "", "BOOTSEC.ORI: saved from hard disk 0, partition 0",
              "BOOTSEC.ORI: holds its old boot sector", "BOOTSEC.ORI: not this partition's (another file system)"},
             {"partition 0's, saved while mounted", BackupFile(mounted, 0, 0), "",
              "BOOTSEC.ORI: saved from hard disk 0, partition 0", "BOOTSEC.ORI: holds its old boot sector",
              "BOOTSEC.ORI: not this partition's (another file system)"},
             {"partition 0's sector recorded for partition 1", BackupFile(osr2.Osr2BootSector(), 0, 1), "",
              "BOOTSEC.ORI: saved from hard disk 0, partition 1",
              "BOOTSEC.ORI: of this file system, but recorded for hard disk 0, partition 1",
              "BOOTSEC.ORI: recorded for it, but of another file system"},
             {"partition 1's from another disk", BackupFile(dos, 2, 1), "", "BOOTSEC.ORI: saved from hard disk 2, partition 1",
              "BOOTSEC.ORI: not this partition's (another file system)", "BOOTSEC.ORI: of this file system, but recorded for hard disk 2, partition 1"},
             {"a file one byte short", shortFile, "", "BOOTSEC.ORI: not used: 513 bytes, a backup has 514", "", ""},
             {"another file with --backup", BackupFile(dos, 0, 1), "--backup other.ori",
              "other.ori: saved from hard disk 0, partition 1", "other.ori: not this partition's (another file system)", "other.ori: holds its old boot sector"},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(host.Path("BOOTSEC.ORI"));
        std::filesystem::remove(host.Path("other.ori"));
        if (!c.backup.empty())
            WriteWholeFile(host.Path(c.words.empty() ? "BOOTSEC.ORI" : "other.ori"), c.backup);
        HostCommandResult result = host.Run("--list --disk d.img " + c.words);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::string expected = rows;
        expected.replace(expected.find("%0"), 2, c.first.empty() ? "" : "              " + c.first + "\n");
        expected.replace(expected.find("%1"), 2, c.second.empty() ? "" : "              " + c.second + "\n");
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.state);
        size_t table = result.out.find("   Partition  OEM name");
        ASSERT_NE(table, std::string::npos) << result.out;
        EXPECT_EQ(result.out.substr(result.out.find('\n', table) + 1), expected);
    }

    // A link in the backup's place is not followed.
    WriteWholeFile(host.Path("target"), BackupFile(osr2.Osr2BootSector(), 0, 0));
    ASSERT_EQ(symlink("target", host.Path("BOOTSEC.ORI").c_str()), 0);
    HostCommandResult linked = host.Run("--list --disk d.img");
    EXPECT_EQ(linked.out.substr(0, linked.out.find('\n')), "BOOTSEC.ORI: not used: a link or not a regular file");
    EXPECT_EQ(linked.out.find("BOOTSEC.ORI: holds"), std::string::npos) << linked.out;
}
}  // namespace

namespace {
// A geometry in conflict with the table (a VHD footer qemu-img made, a
// --geometry of another disk) puts the CHS starts elsewhere: each boot
// sector is still read where its partition lies, by its LBA field, and the
// verdict says where the dialogue would look instead.
struct InConflict {
    DiskGeometry table;
    std::string under, first, second;   // what the CHS starts reach under the geometry in use
};

// The disk of that table, partition 2 past its end by its LBA field.
DiskSpec ConflictDisk(const DiskGeometry& table)
{
    const Osr2Disk osr2{table};
    DiskSpec disk = osr2.Make();
    disk.sectors[0] = MasterBootRecord({EntryAt(table, osr2.osr2Start, 6, 20000, true),
                                        EntryAt(table, osr2.dosStart, 6, 40000), EntryAt(table, 5000000, 6, 1000)});
    return disk;
}

void ExpectReadWhereTheyLie(const HostCommand& host, const std::string& words, const InConflict& c)
{
    HostCommandResult result = host.Run("--list " + words);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    size_t rows = result.out.find("   Partition  OEM name");
    ASSERT_NE(rows, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("   conflict: the partition table does not fit the geometry used"), std::string::npos)
        << result.out;
    const std::string conflict = ": the geometry is in conflict with the partition table (above)\n";
    EXPECT_EQ(result.out.substr(rows),
              "   Partition  OEM name  File system  Heads  Sectors per track  Hidden sectors\n"
              "       0      MSWIN4.1  FAT16           16                 63              63\n"
              "              the new boot sector is not installed\n"
              "              the BPB does not fit the disk (" + c.under + ", partition at sector 63)\n"
              "              its CHS start (cylinder 0, head 1, sector 1) " + c.first + conflict +
              "       1      MSDOS5.0  FAT16           16                 63           20160\n"
              "              the new boot sector is not installed\n"
              "              the BPB does not fit the disk (" + c.under + ", partition at sector 20160)\n"
              "              its CHS start (cylinder 20, head 0, sector 1) " + c.second + conflict +
              "       2      (its first sector, sector 5000000, lies past the end of the disk)\n"
              "       3      (empty)\n");
}

TEST(HostList, AGivenGeometryInConflictReadsEachBootSectorWhereItIs)
{
    HostCommand host;
    const InConflict c{{130, 16, 63}, "64/32", "is sector 32 under 64/32, not 63", "is sector 40960 under 64/32, not 20160"};
    host.WriteDisk("d.img", ConflictDisk(c.table));
    ExpectReadWhereTheyLie(host, "--disk d.img --geometry 64/32", c);
}

// qemu-img's fixed VHD footer says 826/16/31 for 406 cylinders of 16/63.
TEST(HostList, AVhdFooterInConflictReadsEachBootSectorWhereItIs)
{
    if (!HostCommand::HasQemuImg())
        GTEST_SKIP() << "qemu-img is missing (Debian: qemu-utils): no fixed VHD";
    HostCommand host;
    const InConflict c{{406, 16, 63}, "16/31", "is sector 31 under 16/31, not 63", "is sector 9920 under 16/31, not 20160"};
    ASSERT_EQ(host.Shell("qemu-img create -q -f vpc -o subformat=fixed d.vhd " + std::to_string(c.table.Bytes())), 0);
    int fd = open(host.Path("d.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [lba, sector] : ConflictDisk(c.table).sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);
    ExpectReadWhereTheyLie(host, "--disk d.vhd", c);
}
}  // namespace

// The runs that never write open the disk for reading only (as root, whom
// a read-only file does not stop, too); an install opens it for writing
// as well when it writes.
TEST(HostList, RunsThatNeverWriteOpenTheDiskForReadingOnly)
{
    HostCommand host;
    SKIP_WITHOUT_STRACE("the open calls cannot be seen");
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
