// Images as emulators make them, made here with qemu-img: the formats that
// keep sectors elsewhere are refused before the dialogue when QEMU's block
// layer is not at hand (libnbd or qemu-nbd missing, or a tessark built
// without libnbd), naming the command that converts them and the package
// that is missing, and so are those QEMU would get wrong whether or not it
// is at hand; a fixed VHD is used in place, its footer neither part of the
// disk nor ever written, and so are 86Box's HDI and HDX images behind
// their headers. host_qemu_formats_test.cpp has QEMU's formats in place.
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
uint64_t Big(const std::string& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

uint32_t VhdChecksum(const std::string& footer)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < 512; ++i)
        if (i < 64 || i >= 68)
            sum += uint8_t(footer[i]);
    return ~sum;
}

// Sets a big-endian footer field at the end of the file (and its copy at
// 0 when the image has one) and mends the checksum, as a tool would.
void PatchFooter(const std::string& path, size_t at, uint64_t value, int count, bool copyAtStart)
{
    std::string image = HostCommand::Slurp(path);
    for (size_t base : copyAtStart ? std::vector<size_t>{0, image.size() - 512} : std::vector<size_t>{image.size() - 512}) {
        for (int i = 0; i < count; ++i)
            image[base + at + i] = char(value >> 8 * (count - 1 - i));
        std::string footer = image.substr(base, 512);
        uint32_t sum = VhdChecksum(footer);
        for (int i = 0; i < 4; ++i)
            image[base + 64 + i] = char(sum >> 8 * (3 - i));
    }
    std::ofstream(path, std::ios::binary) << image;
}

class HostImageFormats : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HostCommand::HasQemuImg())
            GTEST_SKIP() << "qemu-img is missing (Debian: qemu-utils): no sample images";
    }
    HostCommand host_;
};

// A format kept elsewhere than in place, as qemu-img makes it.
struct NotRaw {
    const char* name;
    std::string file, create, format, raw;
};
void PrintTo(const NotRaw& image, std::ostream* out) { *out << image.name; }

class FormatsThatAreNotRaw : public HostImageFormats, public testing::WithParamInterface<NotRaw> {};

TEST_P(FormatsThatAreNotRaw, AreRefusedBeforeTheDialogueWithoutQemu)
{
    const NotRaw& c = GetParam();
    struct Missing {
        const char* variable;   // set to a file that is not there
        std::string line;       // what the refusal adds, for the disk's name
    };
    std::vector<Missing> missing;
#ifdef TESSARK_WITH_LIBNBD
    missing = {{"TESSARK_QEMU_NBD", "qemu-nbd is not installed (Debian's package qemu-utils): with it, tessark works "
                                    "on @ in place\n"},
               {"TESSARK_LIBNBD", "libnbd is not installed (Debian's package libnbd0): with it, tessark works on @ in "
                                  "place, through qemu-nbd\n"}};
#else
    missing = {{"TESSARK_UNUSED", ""}};   // built without libnbd: the refusal alone
#endif
    ASSERT_EQ(host_.Shell("qemu-img create -q " + c.create + " " + c.file + " 4M"), 0);
    std::string before = HostCommand::Slurp(host_.Path(c.file));
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.variable);
        setenv(m.variable, "/nonexistent/file", 1);
        HostCommandResult result = host_.Run("--disk " + c.file, "c\nyy");
        unsetenv(m.variable);
        std::string line = m.line;
        if (size_t at = line.find('@'); at != std::string::npos)
            line.replace(at, 1, c.file);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "") << "the dialogue started";
        EXPECT_EQ(result.err, "tessark: " + c.file + " is " + c.format +
                                  ", not a raw disk image, and tessark changes sectors in place.\n"
                                  "Convert it with\n  qemu-img convert -O raw " + c.file + " " + c.raw + "\n"
                                  "(qemu-img is in Debian's package qemu-utils) and give --disk " + c.raw + "\n" +
                                  line);
        EXPECT_EQ(HostCommand::Slurp(host_.Path(c.file)), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostImageFormats, FormatsThatAreNotRaw,
    testing::Values(NotRaw{"Qcow2", "disk.qcow2", "-f qcow2", "a qcow2 image", "disk.img"},
                    NotRaw{"Vdi", "disk.vdi", "-f vdi", "a VDI image", "disk.img"},
                    NotRaw{"Vhdx", "disk.vhdx", "-f vhdx", "a VHDX image", "disk.img"},
                    NotRaw{"DynamicVhd", "disk.vhd", "-f vpc", "a dynamic VHD image", "disk.img"},
                    NotRaw{"SparseVmdk", "disk.vmdk", "-f vmdk", "a sparse VMDK image", "disk.img"},
                    NotRaw{"VmdkDescriptor", "monolithic.vmdk", "-f vmdk -o subformat=monolithicFlat",
                           "a VMDK descriptor", "monolithic.img"},
                    NotRaw{"Qcow2NamedImg", "named.img", "-f qcow2", "a qcow2 image", "named-raw.img"}),
    [](const testing::TestParamInfo<NotRaw>& info) { return std::string(info.param.name); });

// A fixed VHD of 64 MB as qemu-img makes it: the footer's geometry is the
// disk's (VHD's own CHS rule gives 17 sectors per track at this size), the
// disk ends where the footer begins.
class FixedVhd : public HostImageFormats {
protected:
    void SetUp() override
    {
        HostImageFormats::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(host_.Shell("qemu-img create -q -f vpc -o subformat=fixed disk.vhd 64M"), 0);
        std::string image = HostCommand::Slurp(host_.Path("disk.vhd"));
        footer_ = image.substr(image.size() - 512);
        ASSERT_EQ(footer_.substr(0, 8), "conectix");
        ASSERT_EQ(Big(footer_, 60, 4), 2u) << "not a fixed VHD";
        geometry_ = {uint16_t(Big(footer_, 56, 2)), uint16_t(uint8_t(footer_[58])), uint16_t(uint8_t(footer_[59]))};
        diskBytes_ = Big(footer_, 48, 8);
        ASSERT_EQ(diskBytes_, image.size() - 512);
        ASSERT_EQ(diskBytes_, uint64_t(geometry_.cylinders) * geometry_.heads * geometry_.sectorsPerTrack * 512);
    }
    std::string footer_;
    DiskGeometry geometry_{};
    uint64_t diskBytes_ = 0;
};

TEST_F(FixedVhd, TheFooterGivesTheGeometryAndIsNotPartOfTheDisk)
{
    const std::string heads = std::to_string(geometry_.heads), sectors = std::to_string(geometry_.sectorsPerTrack),
                      noTable = "    partition table     says nothing: no partition table (no 55h AAh signature)\n"
                                "    BPBs                says nothing: no partition to read one from\n";
    HostCommandResult result = host_.Run("--disk disk.vhd --show-geometry");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "hard disk 0 (BIOS drive 80h): disk.vhd\n"
                          "  size:     " + std::to_string(diskBytes_) + " bytes, " + std::to_string(diskBytes_ / 512) +
                              " sectors (a fixed VHD: its footer follows)\n"
                          "  geometry: " + std::to_string(geometry_.cylinders) + " cylinders, " + heads + " heads, " +
                              sectors + " sectors per track\n"
                          "  found:    from the VHD footer\n"
                          "  witnesses:\n"
                          "    --geometry          says nothing: not given\n"
                          "    VHD footer          " + heads + " heads, " + sectors + " sectors per track (" +
                              std::to_string(geometry_.cylinders) + " cylinders)\n" + noTable);
    // --geometry still wins; a footer geometry past the BIOS's falls back.
    std::string given = host_.Run("--disk disk.vhd --geometry 16/63 --show-geometry").out;
    EXPECT_NE(given.find("  found:    given with --geometry\n"), std::string::npos) << given;
    EXPECT_NE(given.find("    VHD footer          " + heads + " heads, " + sectors + " sectors per track (" +
                         std::to_string(geometry_.cylinders) + " cylinders), not the geometry used\n"),
              std::string::npos) << given;
    PatchFooter(host_.Path("disk.vhd"), 59, 255, 1, false);
    std::string fallback = host_.Run("--disk disk.vhd --show-geometry").out;
    EXPECT_NE(fallback.find("  found:    from the BIOS translation for the disk's size\n  witnesses:\n"
                            "    --geometry          says nothing: not given\n"
                            "    VHD footer          says nothing: its geometry (" + heads +
                            " heads, 255 sectors per track) is beyond the BIOS's\n" + noTable),
              std::string::npos) << fallback;
}

TEST_F(FixedVhd, AFooterWithAWrongChecksumIsRefused)
{
    int fd = open(host_.Path("disk.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "X", 1, off_t(diskBytes_ + 100)), 1);
    close(fd);
    HostCommandResult result = host_.Run("--disk disk.vhd", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessark: disk.vhd ends in a VHD footer whose checksum is wrong: the image is damaged or "
                          "not a VHD; check it with qemu-img info -f vpc disk.vhd\n");
}

// An install on the partition at the disk's last sectors: the footer right
// behind them is byte for byte as before, its checksum still holds.
TEST_F(FixedVhd, AnInstallKeepsTheFooter)
{
    const DiskGeometry& g = geometry_;
    uint32_t cylinder = uint32_t(g.heads) * g.sectorsPerTrack, diskSectors = uint32_t(diskBytes_ / 512);
    Osr2Disk layout{g};
    layout.osr2Start = diskSectors - cylinder;   // the last cylinder
    layout.dosStart = g.sectorsPerTrack;
    DiskSpec disk = layout.Make();
    int fd = open(host_.Path("disk.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [lba, sector] : disk.sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);

    HostCommandResult result = host_.Run("--disk disk.vhd", "c\nyy");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_NE(result.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << result.out;
    std::string image = HostCommand::Slurp(host_.Path("disk.vhd"));
    ASSERT_EQ(image.size(), diskBytes_ + 512);
    EXPECT_EQ(image.substr(diskBytes_), footer_) << "the footer changed";
    EXPECT_EQ(VhdChecksum(image.substr(diskBytes_)), Big(image, diskBytes_ + 64, 4));
    Sector installed = Installed(disk.sectors[layout.osr2Start]);
    EXPECT_EQ(image.substr(uint64_t(layout.osr2Start) * 512, 512), std::string(installed.begin(), installed.end()))
        << "the last cylinder's partition did not get the new sector";
    EXPECT_EQ(host_.Shell("qemu-img check -q -f vpc disk.vhd 2>/dev/null || qemu-img info -f vpc disk.vhd >/dev/null"), 0);
}
}  // namespace

namespace {
// qemu-img gives a fixed VHD the geometry of the VHD's own rule: 826/16/31
// for a disk of 406 cylinders of 16 heads and 63 sectors. A table made for
// 16/63 on it is what QEMU's users make; 86Box and Virtual PC would give
// the PC 16/31. tessark refuses to guess which: at start-up, naming both
// geometries and the --geometry that fits the table; given that, it installs.
TEST_F(HostImageFormats, AFooterThatTheTableContradictsIsRefusedAtStartUp)
{
    const DiskGeometry table{406, 16, 63};
    ASSERT_EQ(host_.Shell("qemu-img create -q -f vpc -o subformat=fixed disk.vhd " + std::to_string(table.Bytes())), 0);
    std::string image = HostCommand::Slurp(host_.Path("disk.vhd"));
    const std::string footer = image.substr(image.size() - 512);
    ASSERT_EQ(Big(footer, 56, 2), 826u);
    ASSERT_EQ(uint8_t(footer[58]), 16);
    ASSERT_EQ(uint8_t(footer[59]), 31) << "qemu-img's footer geometry is not the one this case is about";
    const uint64_t diskBytes = image.size() - 512;
    DiskSpec disk = Osr2Disk{table}.Make();
    int fd = open(host_.Path("disk.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [lba, sector] : disk.sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);
    const std::string before = HostCommand::Slurp(host_.Path("disk.vhd"));
    const std::string contradiction = "partition 0 starts at cylinder 0, head 1, sector 1, which is sector 31 under "
                                      "16/31, but its LBA field says 63";

    for (const char* run : {"", " --dry-run", " -- -R"}) {
        SCOPED_TRACE(std::string("tessark --disk disk.vhd") + run);
        HostCommandResult refused = host_.Run(std::string("--disk disk.vhd") + run, "c\nyyy");
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "") << "the dialogue started";
        EXPECT_EQ(refused.err,
                  "tessark: the VHD footer of disk.vhd gives 826 cylinders, 16 heads and 31 sectors per track, and the "
                  "partition table does not fit it: " + contradiction + ". 86Box and Virtual PC give the PC the "
                  "footer's geometry; QEMU guesses one from the partition table. The table was made with 16 heads and "
                  "63 sectors per track: give --geometry 16/63 to use that geometry (it overrides the footer's), or "
                  "repartition the disk under the footer's geometry\n");
        EXPECT_EQ(HostCommand::Slurp(host_.Path("disk.vhd")), before);
        EXPECT_EQ(access(host_.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
    }

    // The read-only runs report, the conflict with them.
    const std::string conflict = "the partition table does not fit the geometry used, 16 heads, 31 sectors per track "
                                 "(from the VHD footer): " + contradiction + "; --geometry 16/63 fits the table";
    HostCommandResult shown = host_.Run("--disk disk.vhd --show-geometry");
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "hard disk 0 (BIOS drive 80h): disk.vhd\n"
                         "  size:     " + std::to_string(diskBytes) + " bytes, " + std::to_string(diskBytes / 512) +
                             " sectors (a fixed VHD: its footer follows)\n"
                         "  geometry: 826 cylinders, 16 heads, 31 sectors per track\n"
                         "  found:    from the VHD footer\n"
                         "  conflict: " + conflict + "\n"
                         "  witnesses:\n"
                         "    --geometry          says nothing: not given\n"
                         "    VHD footer          16 heads, 31 sectors per track (826 cylinders)\n"
                         "    partition table     16 heads, 63 sectors per track, not the geometry used\n"
                         "    BPB of partition 0  16 heads, 63 sectors per track (sector 63), not the geometry used\n"
                         "    BPB of partition 1  16 heads, 63 sectors per track (sector 20160), not the geometry used\n");
    HostCommandResult listed = host_.Run("--disk disk.vhd --list");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("BOOTSEC.ORI: none\n\nhard disk 0 (BIOS drive 80h): disk.vhd\n   conflict: " + conflict +
                                   "\n",
                               0),
              0u)
        << listed.out;

    // Given the table's geometry, the install goes through, the footer untouched.
    HostCommandResult given = host_.Run("--disk disk.vhd --geometry 16/63", "c\nyy");
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_NE(given.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << given.out;
    std::string after = HostCommand::Slurp(host_.Path("disk.vhd"));
    Sector installed = Installed(disk.sectors[63]);
    std::string expected = before;
    expected.replace(63 * 512, 512, std::string(installed.begin(), installed.end()));
    EXPECT_TRUE(after == expected) << "not only sector 63 became the installed sector";
    EXPECT_EQ(access(host_.Path("BOOTSEC.ORI").c_str(), F_OK), 0);
}
}  // namespace

namespace {
// 86Box's images behind a header: the disk lies behind it and its geometry
// is the header's; every sector is read and the one written at the
// header's size further on, the header never touched. An HDI header is
// eight little-endian words, zeros to 4096 bytes; an HDX header 40 bytes,
// little-endian (the signature
// D778A82044445459h and the disk's bytes, 64 bits each; sector size,
// sectors per track, heads, cylinders and two reserved words, 32 bits
// each), then the raw disk: its sectors lie 40 bytes into the file, off
// the file's own 512-byte grid.
struct HeaderedFormat {
    const char* name;      // as the messages name the header
    const char* file;
    uint32_t header;       // its size in bytes
};
constexpr HeaderedFormat Hdi{"HDI", "disk.hdi", 4096}, Hdx{"HDX", "disk.hdx", 40};

void WriteHdxImage(const std::string& path, const std::string& rawImage, const DiskGeometry& header,
                   uint32_t sectorSize)
{
    std::vector<uint8_t> image(Hdx.header);
    PutLe32(image.data(), 0x44445459);
    PutLe32(image.data() + 4, 0xD778A820);
    PutLe32(image.data() + 8, uint32_t(header.Bytes()));
    PutLe32(image.data() + 12, uint32_t(header.Bytes() >> 32));
    const uint32_t words[4] = {sectorSize, uint32_t(header.sectorsPerTrack), uint32_t(header.heads),
                               uint32_t(header.cylinders)};
    for (int i = 0; i < 4; ++i)
        PutLe32(image.data() + 16 + 4 * i, words[i]);
    std::vector<uint8_t> sectors = ReadWholeFile(rawImage);
    image.insert(image.end(), sectors.begin(), sectors.end());
    WriteWholeFile(path, image);
}

class HeaderedImage : public testing::Test {
protected:
    explicit HeaderedImage(const HeaderedFormat& format) : format_(format) {}
    void Make(const DiskGeometry& header, uint32_t sectorSize = 512)
    {
        const std::string raw = host_.Path("disk.raw");
        WriteDiskImage(raw, table_.Bytes(), disk_.sectors);
        if (format_.header == Hdx.header)
            WriteHdxImage(host_.Path(format_.file), raw, header, sectorSize);
        else
            WriteHdiImage(host_.Path(format_.file), raw, header, format_.header);
        before_ = HostCommand::Slurp(host_.Path(format_.file));
    }
    std::string WithSector(uint32_t lba, const Sector& sector) const
    {
        std::string image = before_;
        image.replace(format_.header + uint64_t(lba) * 512, 512, std::string(sector.begin(), sector.end()));
        return image;
    }
    const HeaderedFormat format_;
    HostCommand host_;
    const DiskGeometry table_{64, 16, 63};
    DiskSpec disk_ = Osr2Disk{table_}.Make();
    std::string before_;
};

class EitherHeader : public HeaderedImage, public testing::WithParamInterface<HeaderedFormat> {
protected:
    EitherHeader() : HeaderedImage(GetParam()) {}
};

TEST_P(EitherHeader, TheDiskBehindTheHeaderTakesTheInstallAndTheRestore)
{
    Make(table_);
    const std::string file = format_.file, name = format_.name;
    HostCommandResult shown = host_.Run("--disk " + file + " --show-geometry");
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "hard disk 0 (BIOS drive 80h): " + file + "\n"
                         "  size:     " + std::to_string(table_.Bytes()) + " bytes, " +
                             std::to_string(table_.Sectors()) + " sectors (an " + name + " image: behind its header of " +
                             std::to_string(format_.header) + " bytes)\n"
                         "  geometry: 64 cylinders, 16 heads, 63 sectors per track\n"
                         "  found:    from the " + name + " header\n"
                         "  witnesses:\n"
                         "    --geometry          says nothing: not given\n"
                         "    " + name + " header          16 heads, 63 sectors per track (64 cylinders)\n"
                         "    partition table     16 heads, 63 sectors per track\n"
                         "    BPB of partition 0  16 heads, 63 sectors per track (sector 63)\n"
                         "    BPB of partition 1  16 heads, 63 sectors per track (sector 20160)\n");

    HostCommandResult installed = host_.Run("--disk " + file, "c\nyy");
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    ASSERT_NE(installed.out.find(" New boot sector successfully installed ! All done."), std::string::npos)
        << installed.out;
    std::string after = HostCommand::Slurp(host_.Path(file));
    EXPECT_EQ(after.substr(0, format_.header), before_.substr(0, format_.header)) << "the header changed";
    EXPECT_TRUE(after == WithSector(63, Installed(disk_.sectors[63])))
        << "not only the sector behind the header became the installed sector";
    std::vector<uint8_t> backup = ReadWholeFile(host_.Path("BOOTSEC.ORI"));
    EXPECT_TRUE(backup == BackupFile(disk_.sectors[63], 0, 0)) << "the backup is not the old boot sector";

    HostCommandResult restored = host_.Run("--disk " + file + " -- -R", "c\nyy");
    EXPECT_EQ(restored.exitCode, 0) << restored.err << restored.out;
    EXPECT_TRUE(HostCommand::Slurp(host_.Path(file)) == before_) << "-R did not bring the old sector back";
}

// The header's geometry is the one 86Box gives the PC; a table made under
// another is refused at start-up, as a fixed VHD's footer is, naming the
// --geometry that fits; given that, the install goes through.
TEST_P(EitherHeader, AHeaderGeometryTheTableContradictsIsRefusedAtStartUp)
{
    Make({130, 16, 31});
    const std::string file = format_.file;
    HostCommandResult refused = host_.Run("--disk " + file, "c\nyy");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "") << "the dialogue started";
    EXPECT_EQ(refused.err, "tessark: the " + std::string(format_.name) + " header of " + file +
                           " gives 130 cylinders, 16 heads and 31 sectors per "
                           "track, and the partition table does not fit it: partition 0 starts at cylinder 0, head 1, "
                           "sector 1, which is sector 31 under 16/31, but its LBA field says 63. 86Box gives the PC "
                           "the header's geometry. The table was made with 16 heads and 63 sectors per track: give "
                           "--geometry 16/63 to use that geometry (it overrides the header's), or repartition the "
                           "disk under the header's geometry\n");
    EXPECT_TRUE(HostCommand::Slurp(host_.Path(file)) == before_);

    HostCommandResult given = host_.Run("--disk " + file + " --geometry 16/63", "c\nyy");
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_TRUE(HostCommand::Slurp(host_.Path(file)) == WithSector(63, Installed(disk_.sectors[63])))
        << "not only the sector behind the header became the installed sector";
}

INSTANTIATE_TEST_SUITE_P(Headers, EitherHeader, testing::Values(Hdi, Hdx),
                         [](const testing::TestParamInfo<HeaderedFormat>& info) { return std::string(info.param.name); });

// A header whose words do not agree is a damaged image: taken for a raw
// disk, its header would be the master boot record (HDI) or every sector
// would be 40 bytes off (HDX), and a write could land in the header.
struct DamagedHeader {
    std::string name;
    DiskGeometry header;     // the geometry the header is made with
    bool pastTheGeometry;    // its disk bytes then made 512 more
    bool cut;                // the file then cut a sector short
    uint32_t sectorSize;
    std::string problem;
};

TEST_P(EitherHeader, AHeaderThatDoesNotMakeItsDiskIsRefused)
{
    const std::string bytes = std::to_string(table_.Bytes()), file = format_.file;
    std::vector<DamagedHeader> cases = {
        {"disk bytes past the geometry's", table_, true, false, 512,
         "geometry (64 cylinders, 16 heads, 63 sectors per track) does not make its disk of " +
             std::to_string(table_.Bytes() + 512) + " bytes: the image is damaged"},
        {"no heads", {64, 0, 63}, false, false, 512,
         "geometry (64 cylinders, 0 heads, 63 sectors per track) does not make its disk of 0 bytes: the image is "
         "damaged"},
        {"the file cut short", table_, false, true, 512,
         "disk of " + bytes + " bytes does not fit in the file's " +
             std::to_string(format_.header + table_.Bytes() - 512) + " bytes: the image is damaged or cut short"},
    };
    // An HDI header of other sectors is no HDI header: the file is then a raw disk.
    if (format_.header == Hdx.header)
        cases.push_back({"4096-byte sectors", table_, false, false, 4096,
                         "sectors are of 4096 bytes: tessark works on disks of 512-byte sectors, as 86Box does"});
    for (const DamagedHeader& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.header, c.sectorSize);
        const std::string path = host_.Path(file);
        if (c.pastTheGeometry) {
            // The disk's bytes: a word at 12 in an HDI header, 8 bytes at 8 in an HDX one.
            if (format_.header == Hdx.header)
                WriteImageLe(path, 8, table_.Bytes() + 512, 8);
            else
                WriteImageLe(path, 12, table_.Bytes() + 512);
        }
        if (c.cut) {
            ASSERT_EQ(truncate(path.c_str(), off_t(format_.header + table_.Bytes() - 512)), 0);
        }
        const std::string damaged = HostCommand::Slurp(path);
        for (const char* run : {"", " --show-geometry"}) {
            HostCommandResult result = host_.Run("--disk " + file + run, "c\nyy");
            EXPECT_EQ(result.exitCode, 1) << run;
            EXPECT_EQ(result.out, "") << run;
            EXPECT_EQ(result.err, "tessark: " + file + " starts with an " + format_.name + " header (" +
                                      std::to_string(format_.header) + " bytes) whose " + c.problem + "\n")
                << run;
        }
        EXPECT_TRUE(HostCommand::Slurp(path) == damaged);
        EXPECT_EQ(access(host_.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
    }
}
}  // namespace

namespace {
// Bochs keeps a growing, redolog or sparse image's sectors where its own
// map puts them: refused before the dialogue, with the bximage command that
// makes a flat image of it. The headers are laid out as the formats have
// them: the text signature at 0, the type at 32 and the subtype at 48 (16
// bytes each, NUL padded), version and header size after them; a sparse
// image's words at 0.
TEST(BochsImage, GrowingRedologAndSparseImagesAreRefusedWithTheConvertCommand)
{
    struct Case {
        std::string type, subtype, what;
        bool sparse = false;
    };
    const std::vector<Case> cases = {
        {"Redolog", "Growing", "a Bochs growing redolog image"},
        {"Redolog", "Undoable", "a Bochs undoable redolog image"},
        {"Redolog", "Volatile", "a Bochs volatile redolog image"},
        {"", "", "a Bochs image"},
        {"", "", "a Bochs sparse image", true},
    };
    HostCommand host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        std::vector<uint8_t> image(512 + 64 * 1024);
        auto put = [&image](size_t at, const std::string& text) { std::copy(text.begin(), text.end(), image.begin() + at); };
        if (c.sparse) {
            // A sparse image's header: magic, version 2, 32 KiB pages, 320
            // of them, then the disk's size (64-bit).
            PutLe32(image.data(), 0x02468ACE);
            PutLe32(image.data() + 4, 2);
            PutLe32(image.data() + 8, 32768);
            PutLe32(image.data() + 12, 320);
            PutLe32(image.data() + 16, 320 * 32768);
        } else {
            put(0, "Bochs Virtual HD Image");
            put(32, c.type);
            put(48, c.subtype);
            PutLe32(image.data() + 64, 0x00020000);
            PutLe32(image.data() + 68, 512);
        }
        // Behind the header, a partition table where a raw disk would have
        // it: the image must not be taken for one.
        Sector mbr = MasterBootRecord({EntryAt({64, 16, 63}, 63, 0x06, 2000)});
        std::copy(mbr.begin(), mbr.end(), image.begin() + 512);
        WriteWholeFile(host.Path("disk.bxi"), image);
        for (const char* run : {"", " --show-geometry", " --dry-run"}) {
            HostCommandResult result = host.Run(std::string("--disk disk.bxi") + run, "c\nyy");
            EXPECT_EQ(result.exitCode, 1) << run;
            EXPECT_EQ(result.out, "") << run;
            EXPECT_EQ(result.err, "tessark: disk.bxi is " + c.what + ", not a flat disk image, and tessark changes "
                                  "sectors in place.\nConvert it to a flat image with\n"
                                  "  bximage -func=convert -imgmode=flat disk.bxi disk.img\n"
                                  "(bximage is in Debian's package bximage) and give --disk disk.img: tessark works "
                                  "on the flat image in place\n")
                << run;
        }
        EXPECT_TRUE(ReadWholeFile(host.Path("disk.bxi")) == image);
        EXPECT_EQ(access(host.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
    }
}
}  // namespace

namespace {
void PatchBytes(const std::string& path, uint64_t at, const std::string& bytes)
{
    WriteImageBytes(path, at, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// UTF-16 big-endian, as a VHD header keeps its parent's name.
std::string Utf16Big(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text)
        bytes += char(c >> 8), bytes += char(c & 0xFF);
    return bytes;
}

uint64_t FileBytes(const std::string& path) { return HostCommand::Slurp(path).size(); }

// What a sample's patch found in the file, for the refusal's words.
struct Sample {
    uint64_t made = 0;                 // the file's size as qemu-img made it
    uint64_t table = 0, entries = 0;   // where the layout put a table, and its entries
    uint64_t extent = 0;               // an extent file's size as made
};

// A sample QEMU would get wrong: made by qemu-img (FMT and FILE in `create`
// stand for the format and the file), then changed as a tool or a cut
// short copy changes it.
struct WrongImage {
    const char* name;
    std::string file, format, create;
    std::function<void(const HostCommand&, const std::string& path, Sample&)> patch;
    std::function<std::string(const Sample&)> words;
};
void PrintTo(const WrongImage& image, std::ostream* out) { *out << image.name; }

// Data at guest byte 20 MiB (sector 40960) of a 64 MiB disk: the one
// cluster, block or grain there is the last thing qemu-img's layout puts in
// the file, so that cutting the file short cuts it off.
const std::string Written = " 64M && qemu-io -f FMT -c 'write -P 0x55 20M 4096' FILE >/dev/null";

std::function<void(const HostCommand&, const std::string&, Sample&)> Cut(uint64_t bytes)
{
    return [bytes](const HostCommand&, const std::string& path, Sample&) {
        ASSERT_EQ(truncate(path.c_str(), off_t(FileBytes(path) - bytes)), 0);
    };
}

// Sets the crypt method of a plain qcow2's header (big-endian, at 32), as
// an encrypted one has it: the refusal goes by that field alone, so no key
// need be derived (QEMU's benchmark for that fails on a busy machine).
std::function<void(const HostCommand&, const std::string&, Sample&)> CryptMethod(uint8_t method)
{
    return [method](const HostCommand&, const std::string& path, Sample&) {
        WriteImageBytes(path, 32, {0, 0, 0, method});
    };
}

std::string Damaged()
{
    return ".\nQEMU would read zeros there without an error, and tessark would take them for the disk's.\n"
           "The image is damaged or cut short: give the whole image";
}

std::string Differencing(const std::string& parent)
{
    return "child.vhd is a differencing VHD image: the sectors it has not changed are in its parent, " + parent +
           ".\nQEMU would open it as a plain dynamic VHD without the parent: the disk would read as zeros, and a "
           "write would give it a block whose bitmap hides the parent's master boot record, FATs and root "
           "directory from Virtual PC and 86Box.\nMerge it into its parent with the disk tool of the emulator that "
           "made it, and give --disk the merged disk";
}

std::string Snapshot(const Sample&)
{
    return "disk.vdi is a VirtualBox snapshot, a differencing VDI image: the sectors it has not changed are in its "
           "parent image, which QEMU does not follow.\nMake a standalone image of it with VirtualBox's\n"
           "  VBoxManage clonemedium disk disk.vdi disk-whole.vdi\nand give --disk disk-whole.vdi; or, if the "
           "snapshots' changes are not wanted, discard them and give the base image";
}

std::string StreamOptimized(const Sample&)
{
    return "disk.vmdk is a stream-optimized VMDK image (its grains are compressed): QEMU reads it but fails every "
           "write to it.\nConvert it to a sparse VMDK with\n  qemu-img convert -O vmdk -o "
           "subformat=monolithicSparse disk.vmdk disk-sparse.vmdk\n(qemu-img is in Debian's package qemu-utils) "
           "and give --disk disk-sparse.vmdk";
}

std::function<std::string(const Sample&)> Encrypted(const std::string& method)
{
    return [method](const Sample&) {
        return "disk.qcow2 is an encrypted qcow2 image (" + method + "): QEMU needs its key to read a sector of it, "
               "and tessark has no way to give QEMU a key.\nMake a copy without encryption, the key in a file "
               "KEYFILE, with\n  qemu-img convert --object secret,id=key,file=KEYFILE --image-opts "
               "driver=qcow2,file.filename=disk.qcow2,encrypt.key-secret=key -O qcow2 disk-plain.qcow2\n"
               "and give --disk disk-plain.qcow2";
    };
}

// Images QEMU opens and then reads or writes wrongly, without an error:
// refused before the dialogue, whichever run is asked for, the image left
// as it was, the words saying what it is, what would go wrong and what to do.
class ImagesQemuWouldGetWrong : public HostImageFormats, public testing::WithParamInterface<WrongImage> {};

TEST_P(ImagesQemuWouldGetWrong, AreRefusedBeforeTheDialogue)
{
    const WrongImage& c = GetParam();
    std::string create = c.create;
    for (auto [from, to] : {std::pair<std::string, std::string>{"FMT", c.format}, {"FILE", c.file}})
        for (size_t at; (at = create.find(from)) != std::string::npos;)
            create.replace(at, from.size(), to);
    if (create.find("qemu-io") != std::string::npos && host_.Shell("command -v qemu-io >/dev/null") != 0)
        GTEST_SKIP() << "qemu-io is missing (Debian: qemu-utils): no sample with data in it";
    SCOPED_TRACE(c.file + ": " + create);
    const std::string path = host_.Path(c.file);
    ASSERT_EQ(host_.Shell("qemu-img create -q -f " + c.format + " " + c.file + " " + create), 0);
    Sample sample;
    sample.made = FileBytes(path);
    if (c.patch)
        c.patch(host_, path, sample);
    if (HasFatalFailure())
        return;
    const std::string before = HostCommand::Slurp(path);
    for (const char* run : {"", " --show-geometry", " --list"}) {
        HostCommandResult result = host_.Run("--disk " + c.file + run, "c\nyy");
        EXPECT_EQ(result.exitCode, 1) << run;
        EXPECT_EQ(result.out, "") << run;
        EXPECT_EQ(result.err, "tessark: " + c.words(sample) + "\n") << run;
    }
    EXPECT_TRUE(HostCommand::Slurp(path) == before) << "the image changed";
    EXPECT_EQ(access(host_.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(
    HostImageFormats, ImagesQemuWouldGetWrong,
    testing::Values(
        // qemu-img makes no differencing VHD; a dynamic one with the disk
        // type changed to 4 stands in, its parent named in the header's
        // UTF-16 field at 64 of the dynamic header (at 512).
        WrongImage{"ADifferencingVhdNamingItsParent", "child.vhd", "vpc", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) {
                       PatchFooter(path, 60, 4, 4, true);
                       PatchBytes(path, 512 + 64, Utf16Big(u"Basis \u00e4.vhd"));
                   },
                   [](const Sample&) { return Differencing("Basis \xc3\xa4.vhd"); }},
        WrongImage{"ADifferencingVhdNamingNoParent", "child.vhd", "vpc", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) { PatchFooter(path, 60, 4, 4, true); },
                   [](const Sample&) { return Differencing("which its header does not name"); }},
        // The image type at 76 (4: differencing); a parent's UUID at 424.
        WrongImage{"AVdiOfTheDifferencingType", "disk.vdi", "vdi", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) { WriteImageLe(path, 76, 4); }, Snapshot},
        WrongImage{"AVdiWithAParentLink", "disk.vdi", "vdi", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) { PatchBytes(path, 424 + 5, "\x01"); },
                   Snapshot},
        WrongImage{"AStreamOptimizedVmdk", "disk.vmdk", "vmdk", "-o subformat=streamOptimized 4M", nullptr,
                   StreamOptimized},
        // The header's compressed-grains flag (bit 16 of the flags at 8)
        // alone, the descriptor saying monolithicSparse.
        WrongImage{"ASparseVmdkWithCompressedGrains", "disk.vmdk", "vmdk", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) { PatchBytes(path, 8 + 2, "\x01"); },
                   StreamOptimized},
        WrongImage{"AQcow2EncryptedWithLuks", "disk.qcow2", "qcow2", "4M", CryptMethod(2), Encrypted("LUKS")},
        WrongImage{"AQcow2EncryptedWithAes", "disk.qcow2", "qcow2", "4M", CryptMethod(1), Encrypted("AES")},
        WrongImage{"AQcow2CutInsideACluster", "disk.qcow2", "qcow2", Written, Cut(4096),
                   [](const Sample& s) {
                       return "disk.qcow2 is a qcow2 image whose file is shorter than its header says: the cluster of "
                              "guest sectors 40960 to 41087, at bytes " + std::to_string(s.made - 65536) + " to " +
                              std::to_string(s.made - 1) + ", lies past the file's end (" +
                              std::to_string(s.made - 4096) + " bytes)" + Damaged();
                   }},
        // The file ends inside the L1 table, which the header places.
        WrongImage{"AQcow2CutInsideItsL1Table", "disk.qcow2", "qcow2", "4M",
                   [](const HostCommand&, const std::string& path, Sample& s) {
                       s.table = Big(HostCommand::Slurp(path), 40, 8);
                       ASSERT_EQ(truncate(path.c_str(), off_t(s.table + 4)), 0);
                   },
                   [](const Sample& s) {
                       return "disk.qcow2 is a qcow2 image whose file is shorter than its header says: its L1 table, "
                              "bytes " + std::to_string(s.table) + " to " + std::to_string(s.table + 7) +
                              ", lies past the file's end (" + std::to_string(s.table + 4) + " bytes)" + Damaged();
                   }},
        // A descriptor's extents, in files beside it: a flat one cut
        // short or missing, a sparse one cut short.
        WrongImage{"AFlatVmdkExtentCutShort", "flat.vmdk", "vmdk", "-o subformat=monolithicFlat 4M",
                   [](const HostCommand& host, const std::string&, Sample& s) {
                       Cut(4096)(host, host.Path("flat-flat.vmdk"), s);
                   },
                   [](const Sample&) {
                       return "flat.vmdk is a VMDK descriptor whose extent flat-flat.vmdk is shorter than the "
                              "descriptor says: its extent of 8192 sectors, bytes 0 to 4194303, lies past the "
                              "file's end (4190208 bytes)" + Damaged();
                   }},
        WrongImage{"AFlatVmdkExtentMissing", "flat.vmdk", "vmdk", "-o subformat=monolithicFlat 4M",
                   [](const HostCommand& host, const std::string&, Sample&) {
                       ASSERT_EQ(std::remove(host.Path("flat-flat.vmdk").c_str()), 0);
                   },
                   [](const Sample&) {
                       return std::string("flat.vmdk is a VMDK descriptor whose extent flat-flat.vmdk cannot be "
                                          "opened: No such file or directory.\nGive the descriptor beside all its "
                                          "extent files");
                   }},
        WrongImage{"ASplitSparseVmdkExtentCutShort", "split.vmdk", "vmdk", "-o subformat=twoGbMaxExtentSparse" + Written,
                   [](const HostCommand& host, const std::string&, Sample& s) {
                       s.extent = FileBytes(host.Path("split-s001.vmdk"));
                       Cut(512)(host, host.Path("split-s001.vmdk"), s);
                   },
                   [](const Sample& s) {
                       return "split.vmdk is a VMDK descriptor whose extent split-s001.vmdk is shorter than its "
                              "header says: the grain of guest sectors 40960 to 41087, at bytes " +
                              std::to_string(s.extent - 65536) + " to " + std::to_string(s.extent - 1) +
                              ", lies past the file's end (" + std::to_string(s.extent - 512) + " bytes)" + Damaged();
                   }},
        WrongImage{"AVdiCutInsideABlock", "disk.vdi", "vdi", Written, Cut(4096),
                   [](const Sample& s) {
                       return "disk.vdi is a VDI image whose file is shorter than its header says: the block of guest "
                              "sectors 40960 to 43007, at bytes " + std::to_string(s.made - 1048576) + " to " +
                              std::to_string(s.made - 1) + ", lies past the file's end (" +
                              std::to_string(s.made - 4096) + " bytes)" + Damaged();
                   }},
        // The file ends inside the block allocation table, which the
        // dynamic header places and sizes.
        WrongImage{"ADynamicVhdCutInsideItsBlockAllocationTable", "disk.vhd", "vpc", "4M",
                   [](const HostCommand&, const std::string& path, Sample& s) {
                       std::string image = HostCommand::Slurp(path);
                       size_t dynamic = size_t(Big(image, 16, 8));
                       s.table = Big(image, dynamic + 16, 8), s.entries = Big(image, dynamic + 28, 4);
                       ASSERT_EQ(truncate(path.c_str(), off_t(s.table + 4)), 0);
                   },
                   [](const Sample& s) {
                       return "disk.vhd is a dynamic VHD image whose file is shorter than its header says: its block "
                              "allocation table, bytes " + std::to_string(s.table) + " to " +
                              std::to_string(s.table + s.entries * 4 - 1) + ", lies past the file's end (" +
                              std::to_string(s.table + 4) + " bytes)" + Damaged();
                   }},
        // The block's bitmap sector, its 2 MiB, then the footer.
        WrongImage{"ADynamicVhdCutInsideABlock", "disk.vhd", "vpc", Written, Cut(512 + 4096),
                   [](const Sample& s) {
                       return "disk.vhd is a dynamic VHD image whose file is shorter than its header says: the block "
                              "of guest sectors 40960 to 45055, at bytes " +
                              std::to_string(s.made - 512 - 2097152 - 512) + " to " + std::to_string(s.made - 512 - 1) +
                              ", lies past the file's end (" + std::to_string(s.made - 512 - 4096) + " bytes)" +
                              Damaged();
                   }},
        WrongImage{"ASparseVmdkCutInsideAGrain", "disk.vmdk", "vmdk", Written, Cut(512),
                   [](const Sample& s) {
                       return "disk.vmdk is a sparse VMDK image whose file is shorter than its header says: the grain "
                              "of guest sectors 40960 to 41087, at bytes " + std::to_string(s.made - 65536) + " to " +
                              std::to_string(s.made - 1) + ", lies past the file's end (" +
                              std::to_string(s.made - 512) + " bytes)" + Damaged();
                   }}),
    [](const testing::TestParamInfo<WrongImage>& info) { return std::string(info.param.name); });
}  // namespace
