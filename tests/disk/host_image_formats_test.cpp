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
#include <filesystem>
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

uint64_t Little(const std::string& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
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

// VMware ESX's old sparse format, which qemu-img reads but does not
// make: "COWD", then little-endian words from 4 (version, flags, disk
// sectors, grain sectors, the grain directory's sector and its
// entries); QEMU wants the descriptor's CID at 512. Where a raw disk
// has its partition table it has one too, partition 0 with an OSR2
// boot sector: taken for a raw disk, the image would be written there.
void WriteCowd(const HostCommand& host, const std::string& path)
{
    const Osr2Disk layout{{64, 16, 63}};
    DiskSpec disk = layout.Make();
    WriteDiskImage(path, disk.geometry.Bytes(), disk.sectors);
    const std::string descriptor = "CID=fffffffe\nparentCID=ffffffff\n";
    std::vector<uint8_t> header = {'C', 'O', 'W', 'D'};
    for (uint32_t word : {1u, 3u, uint32_t(disk.geometry.Sectors()), 128u, 2u, 1u})
        for (int i = 0; i < 4; ++i)
            header.push_back(uint8_t(word >> 8 * i));
    WriteImageBytes(path, 0, header);
    WriteImageBytes(path, 512, std::vector<uint8_t>(descriptor.begin(), descriptor.end()));
    ASSERT_EQ(ReadImageSector(path, 0)[510], 0x55) << "the partition table is gone";
    ASSERT_EQ(host.Shell("qemu-img info " + path + " | grep -qx 'file format: vmdk'"), 0)
        << "qemu-img does not read the sample as a VMDK";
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
    std::function<void(const HostCommand&, const std::string& path)> make = nullptr;   // in place of qemu-img create
};
void PrintTo(const NotRaw& image, std::ostream* out) { *out << image.name; }

class FormatsThatAreNotRaw : public HostImageFormats, public testing::WithParamInterface<NotRaw> {};

TEST_P(FormatsThatAreNotRaw, AreRefusedBeforeTheDialogueWithoutQemu)
{
    const NotRaw& c = GetParam();
    struct Missing {
        const char* variable;
        std::string value;      // a file that is not there, or a PATH without qemu-nbd
        std::string line;       // what the refusal adds, for the disk's name
    };
    std::vector<Missing> missing;
#ifdef TESSARK_WITH_LIBNBD
    // A PATH of one folder that holds only sh, which runs the command.
    const std::string shellOnly = host_.Path("shell-only");
    ASSERT_EQ(host_.Shell("mkdir shell-only && ln -s \"$(command -v sh)\" shell-only/sh"), 0);
    missing = {{"TESSARK_QEMU_NBD", "/nonexistent/file",
                "qemu-nbd was looked for at /nonexistent/file (TESSARK_QEMU_NBD) and not found there: with it, "
                "tessark works on @ in place\n"},
               {"PATH", shellOnly, "qemu-nbd is not installed (Debian's package qemu-utils): with it, tessark works "
                                   "on @ in place\n"},
               {"TESSARK_LIBNBD", "/nonexistent/file", "libnbd is not installed (Debian's package libnbd0): with it, "
                                                       "tessark works on @ in place, through qemu-nbd\n"}};
#else
    missing = {{"TESSARK_UNUSED", "", ""}};   // built without libnbd: the refusal alone
#endif
    if (c.make)
        c.make(host_, host_.Path(c.file));
    else
        ASSERT_EQ(host_.Shell("qemu-img create -q " + c.create + " " + c.file + " 4M"), 0);
    if (HasFatalFailure())
        return;
    std::string before = HostCommand::Slurp(host_.Path(c.file));
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.variable);
        const char* was = std::getenv(m.variable);
        std::string saved = was ? was : "";
        setenv(m.variable, m.value.c_str(), 1);
        HostCommandResult result = host_.Run("--disk " + c.file, "c\nyy");
        if (was)
            setenv(m.variable, saved.c_str(), 1);
        else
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
                    NotRaw{"Qcow2NamedImg", "named.img", "-f qcow2", "a qcow2 image", "named-raw.img"},
                    NotRaw{"Cowd", "disk.vmdk", "", "a sparse VMDK image", "disk.img", WriteCowd}),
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
                  "footer's geometry; QEMU gives it the table's when the table has 16 heads or fewer, else 16 heads "
                  "and 63 sectors per track as its BIOS translates them for the disk's size. The table was made with "
                  "16 heads and "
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
// A footer of more than 1024 cylinders describes the drive: int 13h gives
// what the BIOS's translation makes of it, so the table is held against
// each (LBA-assisted, LARGE, none) and the one it fits is used and named;
// only a table that fits none is refused. qemu-img gives a 2 GB fixed VHD
// 4162/16/63; other footers are set over it, as Virtual PC would write them.
// Of its 2 GB only the part that holds the partitions' first sectors and
// the footer are compared: reading it all would take most of a minute.
std::string Watched(const std::string& path)
{
    std::string bytes(16 << 20, '\0'), footer(512, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()) ||
        pread(fd, footer.data(), 512, lseek(fd, -512, SEEK_END)) != 512)
        bytes = "cannot be read";
    if (fd >= 0)
        close(fd);
    return bytes + footer;
}

// The footer's cylinders, heads and sectors (at 56, big-endian) and its
// checksum mended, the rest of the image left as it is.
void SetFooterGeometry(const std::string& path, const DiskGeometry& geometry)
{
    std::string footer(512, '\0');
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    off_t at = lseek(fd, -512, SEEK_END);
    ASSERT_EQ(pread(fd, footer.data(), 512, at), 512);
    footer[56] = char(geometry.cylinders >> 8), footer[57] = char(geometry.cylinders);
    footer[58] = char(geometry.heads), footer[59] = char(geometry.sectorsPerTrack);
    uint32_t sum = VhdChecksum(footer);
    for (int i = 0; i < 4; ++i)
        footer[64 + i] = char(sum >> 8 * (3 - i));
    ASSERT_EQ(pwrite(fd, footer.data(), 512, at), 512);
    close(fd);
}

// A footer (qemu-img's, or one set over it), the heads and sectors the
// table was made with, and the translation the footer is read as.
struct BigFooter {
    const char* name;
    DiskGeometry footer;          // 0 cylinders: qemu-img's own
    int heads, sectorsPerTrack;   // the table's
    std::string translated;       // "" refused
};
void PrintTo(const BigFooter& footer, std::ostream* out) { *out << footer.name; }

class AFooterOfMoreThan1024Cylinders : public HostImageFormats, public testing::WithParamInterface<BigFooter> {};

TEST_P(AFooterOfMoreThan1024Cylinders, IsTheDriveAsTheBiosTranslatesIt)
{
    const BigFooter& c = GetParam();
    const uint64_t diskBytes = uint64_t(4162) * 16 * 63 * 512;
    ASSERT_EQ(host_.Shell("qemu-img create -q -f vpc -o subformat=fixed big.vhd 2G"), 0);
    ASSERT_EQ(std::filesystem::file_size(host_.Path("big.vhd")), diskBytes + 512) << "not qemu-img's 4162/16/63";
    if (c.footer.cylinders)
        SetFooterGeometry(host_.Path("big.vhd"), c.footer);
    if (HasFatalFailure())
        return;
    const DiskGeometry table{int(diskBytes / 512 / (c.heads * c.sectorsPerTrack)), c.heads, c.sectorsPerTrack};
    DiskSpec disk = Osr2Disk{table}.Make();
    int fd = open(host_.Path("big.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [lba, sector] : disk.sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);
    const std::string before = Watched(host_.Path("big.vhd"));

    HostCommandResult shown = host_.Run("--disk big.vhd --show-geometry");
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    HostCommandResult run = host_.Run("--yes --disk big.vhd");
    const std::string footer = c.footer.cylinders ? "4000/16/32" : "4162/16/63";
    if (c.translated.empty() && c.footer.cylinders == 1024) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("tessark: the VHD footer of big.vhd gives 1024 cylinders, 16 heads and 63 sectors "
                                "per track, and the partition table does not fit it: ", 0), 0u) << run.err;
        EXPECT_NE(shown.out.find("  found:    from the VHD footer\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("    VHD footer          16 heads, 63 sectors per track (1024 cylinders)\n"),
                  std::string::npos) << shown.out;
        EXPECT_TRUE(Watched(host_.Path("big.vhd")) == before) << "the image changed";
        return;
    }
    if (c.translated.empty()) {
        const std::string givesAs = "128/63 (LBA-assisted or LARGE translation) or 16/63 (no translation)";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "") << "the dialogue started";
        EXPECT_EQ(run.err,
                  "tessark: the VHD footer of big.vhd gives 4162 cylinders, 16 heads and 63 sectors per track, "
                  "more than int 13h can address: a BIOS gives it as " + givesAs + ", by its translation setting, "
                  "and the partition table fits none of these: partition 0 ends at cylinder 14, head 57, sector "
                  "24, which is sector 116510 under 128/63, but its LBA field says 60062. 86Box and Virtual PC "
                  "take the footer's geometry as the drive's, and their BIOS gives the PC a translation of it; "
                  "QEMU gives it the table's geometry when the table has 16 heads or fewer, else 16 heads and 63 "
                  "sectors per track as its BIOS translates them for the disk's size. The table was "
                  "made with 64 heads and 63 sectors per track: give --geometry 64/63 to use that geometry (it "
                  "overrides the footer's), or repartition the disk under one of the footer's geometries as a "
                  "BIOS gives it\n");
        EXPECT_NE(shown.out.find("  conflict: the partition table does not fit the geometry used, 128 heads, 63 "
                                 "sectors per track (from the VHD footer's 4162/16/63 as a BIOS gives it "
                                 "(LBA-assisted or LARGE translation): 128/63): "),
                  std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("    VHD footer          16 heads, 63 sectors per track (4162 cylinders), which "
                                 "a BIOS gives as " + givesAs + "\n"),
                  std::string::npos) << shown.out;
        EXPECT_TRUE(Watched(host_.Path("big.vhd")) == before) << "the image changed";
        return;
    }
    EXPECT_NE(shown.out.find("  found:    from the VHD footer's " + c.translated + "\n"), std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find("conflict:"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("not the geometry used"), std::string::npos) << shown.out;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << run.out;
    std::string expected = before;
    Sector installed = Installed(disk.sectors[63]);
    expected.replace(63 * 512, 512, std::string(installed.begin(), installed.end()));
    EXPECT_TRUE(Watched(host_.Path("big.vhd")) == expected) << "not only sector 63 was written";
}

INSTANTIATE_TEST_SUITE_P(
    HostImageFormats, AFooterOfMoreThan1024Cylinders,
    testing::Values(
        // FDISK under LBA or LARGE: 128/63.
        BigFooter{"FdiskUnderLbaOrLarge128By63", {0, 16, 63}, 128, 63,
                  "4162/16/63 as a BIOS gives it (LBA-assisted or LARGE translation): 128/63"},
        // A BIOS without translation: 16/63.
        BigFooter{"ABiosWithoutTranslation16By63", {0, 16, 63}, 16, 63,
                  "4162/16/63 as a BIOS gives it (no translation): 16/63"},
        // 32 sectors per track, under LARGE: 64/32.
        BigFooter{"ThirtyTwoSectorsUnderLarge64By32", {4000, 16, 32}, 64, 32,
                  "4000/16/32 as a BIOS gives it (LARGE translation): 64/32"},
        // 32 sectors per track, under LBA by the drive's size: 32/63.
        BigFooter{"ThirtyTwoSectorsUnderLbaByTheDrivesSize32By63", {4000, 16, 32}, 32, 63,
                  "4000/16/32 as a BIOS gives it (LBA-assisted translation): 32/63"},
        // No translation gives 64/63.
        BigFooter{"OnlyNoTranslationGives64By63", {0, 16, 63}, 64, 63, ""},
        // 1024 cylinders or fewer: the footer's own, as before.
        BigFooter{"At1024CylindersOrFewerTheFootersOwn", {1024, 16, 63}, 128, 63, ""}),
    [](const testing::TestParamInfo<BigFooter>& info) { return std::string(info.param.name); });

// The boot prediction holds a BPB against the translation in use and says
// where that came from, in two lines within the screen's 80 columns.
TEST_F(HostImageFormats, TheGeometryWarningNamesTheFootersTranslation)
{
    ASSERT_EQ(host_.Shell("qemu-img create -q -f vpc -o subformat=fixed big.vhd 2G"), 0);
    const DiskGeometry table{520, 128, 63};
    Osr2Disk osr2{table};
    DiskSpec disk = osr2.Make();
    // Formatted before the BIOS was set to translate: its BPB says 16 heads.
    disk.sectors[osr2.osr2Start] = FatBootSector("MSWIN4.1", "FAT16   ", 60000, osr2.osr2Start, {4162, 16, 63});
    int fd = open(host_.Path("big.vhd").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (const auto& [lba, sector] : disk.sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);
    HostCommandResult run = host_.Run("--yes --accept-geometry-mismatch --dry-run --disk big.vhd");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("      Boot sector   : 16 heads, 63 sectors per track, start 63\n"
                           "      Hard disk     : 128 heads, 63 sectors per track, start 63\n"
                           "                      (geometry from the VHD footer's 4162/16/63\n"
                           "                       as a BIOS gives it (LBA-assisted or LARGE translation))\n"),
              std::string::npos)
        << run.out;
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
                                  "  bximage -func=convert -imgmode=flat -q disk.bxi disk.img\n"
                                  "(bximage is in Debian's package bximage) and give --disk disk.img: tessark works "
                                  "on the flat image in place\n")
                << run;
        }
        EXPECT_TRUE(ReadWholeFile(host.Path("disk.bxi")) == image);
        EXPECT_EQ(access(host.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
    }
}

// The command the refusal prints makes the flat image when run as printed,
// with no one there to answer bximage's questions; tessark then takes it.
// A Bochs image bximage makes of a flat one, in the mode it is given.
struct BochsMode {
    const char* name;
    std::string mode;   // bximage's -imgmode
};
void PrintTo(const BochsMode& mode, std::ostream* out) { *out << mode.name; }

class ThePrintedCommand : public testing::TestWithParam<BochsMode> {};

TEST_P(ThePrintedCommand, MakesTheFlatImage)
{
    if (std::system("command -v bximage >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "bximage is missing (Debian: bximage)";
    const std::string& mode = GetParam().mode;
    HostCommand host;
    const std::string flat = host.WriteDisk("flat.img", Osr2Disk{{20, 16, 63}}.Make());
    ASSERT_EQ(host.Shell("bximage -func=convert -imgmode=" + mode + " -q flat.img disk.bxi </dev/null >/dev/null 2>&1"),
              0);
    HostCommandResult refused = host.Run("--disk disk.bxi");
    EXPECT_EQ(refused.exitCode, 1);
    size_t at = refused.err.find("\n  ");
    ASSERT_NE(at, std::string::npos) << refused.err;
    std::string command = refused.err.substr(at + 3, refused.err.find('\n', at + 1) - at - 3);
    EXPECT_EQ(command, "bximage -func=convert -imgmode=flat -q disk.bxi disk.img");
    EXPECT_EQ(host.Shell(command + " </dev/null >/dev/null 2>&1"), 0);
    EXPECT_TRUE(HostCommand::Slurp(host.Path("disk.img")) == HostCommand::Slurp(flat)) << "not the disk";
    HostCommandResult listed = host.Run("--disk disk.img --list");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("<- use"), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(BochsImage, ThePrintedCommand,
                         testing::Values(BochsMode{"Sparse", "sparse"}, BochsMode{"Growing", "growing"}),
                         [](const testing::TestParamInfo<BochsMode>& info) { return std::string(info.param.name); });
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
    uint64_t made = 0;         // the file's size as qemu-img made it
    uint64_t table = 0;        // where the layout put a table
    uint64_t extent = 0;       // an extent file's size as made
    uint64_t firstGrain = 0;   // where a sparse VMDK's first grain begins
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

// The damages QEMU 7.2 refuses itself: its reason, through qemu-nbd's
// failed start; without libnbd, the format's refusal, whose qemu-img
// convert QEMU then refuses.
std::function<std::string(const Sample&)> qemuRefuses(const std::string& file, const std::string& format,
                                                      const std::string& reason)
{
    return [=](const Sample&) {
#ifdef TESSARK_WITH_LIBNBD
        (void)format;
        return "qemu-nbd cannot open " + file + ": " + reason;
#else
        (void)reason;
        std::string raw = file.substr(0, file.rfind('.')) + ".img";
        return file + " is " + format + ", not a raw disk image, and tessark changes sectors in place.\n"
               "Convert it with\n  qemu-img convert -O raw " + file + " " + raw + "\n(qemu-img is in Debian's "
               "package qemu-utils) and give --disk " + raw;
#endif
    };
}

const std::string TruncatedVhd =
    "block-vpc: free_data_block_offset points after the end of file. The image has been truncated.";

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
        // A snapshot's link to its parent, the type left standalone.
        WrongImage{"AVdiWithAParentLink", "disk.vdi", "vdi", "4M",
                   [](const HostCommand&, const std::string& path, Sample&) { PatchBytes(path, 424 + 5, "\x01"); },
                   qemuRefuses("disk.vdi", "a VDI image", "unsupported VDI image (non-NULL link UUID)")},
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
                   qemuRefuses("flat.vmdk", "a VMDK descriptor",
                               "Could not open './flat-flat.vmdk': No such file or directory")},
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
        // A dynamic VHD cut short: inside its block allocation table, which
        // the dynamic header places and sizes, or inside its last block.
        WrongImage{"ADynamicVhdCutInsideItsBlockAllocationTable", "disk.vhd", "vpc", "4M",
                   [](const HostCommand&, const std::string& path, Sample& s) {
                       std::string image = HostCommand::Slurp(path);
                       s.table = Big(image, size_t(Big(image, 16, 8)) + 16, 8);
                       ASSERT_EQ(truncate(path.c_str(), off_t(s.table + 4)), 0);
                   },
                   qemuRefuses("disk.vhd", "a dynamic VHD image", TruncatedVhd)},
        WrongImage{"ADynamicVhdCutInsideABlock", "disk.vhd", "vpc", Written, Cut(512 + 4096),
                   qemuRefuses("disk.vhd", "a dynamic VHD image", TruncatedVhd)},
        // A sparse VMDK that ends before its first grain, inside the grain
        // directory qemu-img puts there.
        WrongImage{"ASparseVmdkEndingBeforeItsFirstGrain", "disk.vmdk", "vmdk", Written,
                   [](const HostCommand&, const std::string& path, Sample& s) {
                       std::string image = HostCommand::Slurp(path);
                       s.table = Little(image, 56, 8) * 512, s.firstGrain = Little(image, 64, 8) * 512;
                       ASSERT_LT(s.table, s.firstGrain);
                       ASSERT_EQ(truncate(path.c_str(), off_t(s.table + 2)), 0);
                   },
                   [](const Sample& s) {
                       return qemuRefuses("disk.vmdk", "a sparse VMDK image",
                                          "File truncated, expecting at least " + std::to_string(s.firstGrain) +
                                              " bytes")(s);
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

namespace {
// A differencing VHD's refusal names its parent as the header keeps it,
// UTF-16 big-endian: a character outside the BMP, a surrogate pair there,
// is one character in UTF-8; a surrogate without its other half is no
// character and shows as "?", as a control character does.
struct ParentName {
    const char* name;
    std::u16string parent;   // in the header's field of 256 characters
    std::string shown;
};
void PrintTo(const ParentName& parent, std::ostream* out) { *out << parent.name; }

class ADifferencingVhdsParent : public HostImageFormats, public testing::WithParamInterface<ParentName> {};

TEST_P(ADifferencingVhdsParent, IsNamedInUtf8)
{
    const ParentName& c = GetParam();
    const std::string path = host_.Path("child.vhd");
    ASSERT_EQ(host_.Shell("qemu-img create -q -f vpc child.vhd 4M"), 0);
    PatchFooter(path, 60, 4, 4, true);
    PatchBytes(path, 512 + 64, Utf16Big(c.parent));
    const std::string before = HostCommand::Slurp(path);
    HostCommandResult result = host_.Run("--disk child.vhd", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "") << "the dialogue started";
    const std::string start = "tessark: child.vhd is a differencing VHD image: the sectors it has not changed are in "
                              "its parent, " + c.shown + ".\n";
    EXPECT_EQ(result.err.substr(0, start.size()), start);
    EXPECT_TRUE(HostCommand::Slurp(path) == before) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(
    HostImageFormats, ADifferencingVhdsParent,
    testing::Values(ParentName{"APair", u"Basis \U0001F4BE.vhd", "Basis \xF0\x9F\x92\xBE.vhd"},
                    ParentName{"TheLastPairOfThePlanes", u"\U0010FFFD", "\xF4\x8F\xBF\xBD"},
                    ParentName{"AHighHalfAlone", u"Basis \xD83D.vhd", "Basis ?.vhd"},
                    ParentName{"ALowHalfAlone", u"Basis \xDCBE.vhd", "Basis ?.vhd"},
                    ParentName{"AHighHalfAtTheFieldsEnd", std::u16string(255, u'a') + u"\xD83D",
                               std::string(255, 'a') + "?"}),
    [](const testing::TestParamInfo<ParentName>& info) { return std::string(info.param.name); });
}  // namespace

namespace {
// A qcow2 of extended L2 entries (16 bytes each) whose one written cluster
// holds two subclusters of 2 KiB, the file's last 4096 bytes: cut short
// where they begin, or inside them, the cluster is found from its own
// entry and named by the guest sectors it holds. (QEMU reads the part cut
// off as zeros.)
struct SubclusterCut {
    const char* name;
    uint64_t bytes;   // cut off the file's end
};
void PrintTo(const SubclusterCut& cut, std::ostream* out) { *out << cut.name; }

class AQcow2OfExtendedL2CutShort : public HostImageFormats, public testing::WithParamInterface<SubclusterCut> {};

TEST_P(AQcow2OfExtendedL2CutShort, NamesTheClusterItLacks)
{
    if (host_.Shell("command -v qemu-io >/dev/null") != 0)
        GTEST_SKIP() << "qemu-io is missing (Debian: qemu-utils): no samples with data in them";
    const uint64_t cut = GetParam().bytes;
    const std::string path = host_.Path("disk.qcow2");
    ASSERT_EQ(host_.Shell("qemu-img create -q -f qcow2 -o extended_l2=on disk.qcow2 64M && "
                          "qemu-io -f qcow2 -c 'write -P 0x55 20M 4096' disk.qcow2 >/dev/null"), 0);
    const uint64_t made = FileBytes(path), cluster = made - 4096;
    ASSERT_EQ(cluster % 65536, 0u) << "not laid out by subclusters";
    ASSERT_EQ(truncate(path.c_str(), off_t(made - cut)), 0);
    const std::string before = HostCommand::Slurp(path);
    const std::string first = "tessark: disk.qcow2 is a qcow2 image whose file is shorter than its header says: "
                              "the cluster of guest sectors 40960 to 41087, at bytes " + std::to_string(cluster) +
                              " to " + std::to_string(cluster + 65535) + ", lies past the file's end (" +
                              std::to_string(made - cut) + " bytes).\n";
    for (const char* run : {"", " --show-geometry", " --list"}) {
        HostCommandResult result = host_.Run(std::string("--disk disk.qcow2") + run, "c\nyy");
        EXPECT_EQ(result.exitCode, 1) << run;
        EXPECT_EQ(result.out, "") << run;
        EXPECT_EQ(result.err.substr(0, first.size()), first) << run;
    }
    EXPECT_TRUE(HostCommand::Slurp(path) == before) << "the image changed";
    EXPECT_EQ(access(host_.Path("BOOTSEC.ORI").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(
    HostImageFormats, AQcow2OfExtendedL2CutShort,
    testing::Values(SubclusterCut{"WhereItsSubclustersBegin", 4096}, SubclusterCut{"InsideItsSubclusters", 2048}),
    [](const testing::TestParamInfo<SubclusterCut>& info) { return std::string(info.param.name); });
}  // namespace
