// --check on FAT16 partitions that mkfs.fat makes and mcopy fills with
// stand-in files: each set-up TESSARK.DOC describes, each piece a dual boot
// can lack, a partition it cannot check, and the same through qemu-nbd.
// Nothing is ever written: every image is the same after the run.
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"
#include "support/disk_image.h"

namespace {
const DiskGeometry Geometry{130, 16, 63};
const std::string Tools = "PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1 ";

bool HaveFatTools() { return std::system("PATH=$PATH:/usr/sbin:/sbin command -v mkfs.fat mcopy >/dev/null") == 0; }

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A boot file as the loader tests it: "MZ" at 0 and "BJ" at 512 (or the given marks), 4 sectors.
std::vector<uint8_t> BootFile(const char* first = "MZ", const char* second = "BJ")
{
    std::vector<uint8_t> bytes(2048, 0);
    std::copy(first, first + 2, bytes.begin());
    std::copy(second, second + 2, bytes.begin() + 512);
    return bytes;
}

// Windows 95's MSDOS.SYS: [Paths], then comment lines of padding (more than
// one cluster of 2 KB, so [Options] is read along the cluster chain), then
// [Options] with these lines.
std::vector<uint8_t> Windows95MsdosSys(const std::string& options)
{
    std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n";
    for (int line = 0; line < 40; ++line)
        text += ";" + std::string(70, 'x') + "\r\n";
    return Bytes(text + "[Options]\r\n" + options);
}

// DOS 6.xx's MSDOS.SYS is a binary file.
std::vector<uint8_t> BinaryMsdosSys()
{
    std::vector<uint8_t> bytes(4000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    return bytes;
}

using Files = std::map<std::string, std::vector<uint8_t>>;

// Windows 95 started last, with the old DOS's files kept by its Setup.
Files KeptByWindows95Setup()
{
    return {{"IO.SYS", BootFile()},
            {"MSDOS.SYS", Windows95MsdosSys("BootMulti=1\r\nBootGUI=1\r\n")},
            {"COMMAND.COM", Bytes("Windows 95's COMMAND.COM")},
            {"IO.DOS", BootFile("MZ", "xx")},
            {"MSDOS.DOS", BinaryMsdosSys()},
            {"COMMAND.DOS", Bytes("DOS 6.22's COMMAND.COM")},
            {"AUTOEXEC.DOS", Bytes("@ECHO OFF\r\n")},
            {"CONFIG.DOS", Bytes("FILES=30\r\n")}};
}

// Set-up 2: only the three files copied from a DOS 6.xx diskette.
Files CopiedByHand()
{
    Files files = KeptByWindows95Setup();
    files.erase("AUTOEXEC.DOS");
    files.erase("CONFIG.DOS");
    return files;
}

// After "Previous version of MS-DOS": Windows 95's IO.SYS is WINBOOT.SYS,
// its other files .W40, and the old DOS's files have their own names.
Files AfterSwitchingToThePreviousVersion()
{
    return {{"WINBOOT.SYS", BootFile()},
            {"MSDOS.W40", Windows95MsdosSys("BootMulti=1\r\nBootGUI=0\r\n")},
            {"COMMAND.W40", Bytes("Windows 95's COMMAND.COM")},
            {"IO.SYS", BootFile()},
            {"MSDOS.SYS", BinaryMsdosSys()},
            {"COMMAND.COM", Bytes("DOS 6.22's COMMAND.COM")},
            {"AUTOEXEC.BAT", Bytes("@ECHO OFF\r\n")}};
}

Files With(Files files, const std::string& name, const std::vector<uint8_t>& bytes)
{
    files[name] = bytes;
    return files;
}

Files Without(Files files, const std::string& name)
{
    files.erase(name);
    return files;
}

struct Partition {
    uint32_t start = 63, sectors = 40000;
    unsigned reservedSectors = 1;
    bool installed = true;
    std::string oemName = "MSWIN4.1";
    uint64_t diskBytes = Geometry.Bytes();
};

// The image: a master boot record with the partition, mkfs.fat's FAT16 on
// it for 16/63, the OEM name, the files in the root directory and, when
// asked, the new boot sector (the template with the partition's bytes 3-61).
std::string MakeImage(const HostCommand& host, const std::string& name, const Files& files, const Partition& p = {})
{
    std::string path = host.Path(name);
    WriteDiskImage(path, p.diskBytes, {{0, MasterBootRecord({EntryAt(Geometry, p.start, 6, p.sectors, true)})}});
    std::string format = Tools + "mkfs.fat -F 16 --offset=" + std::to_string(p.start) + " -h " + std::to_string(p.start) +
                         " -g 16/63 -D 0x80 -s 4 -R " + std::to_string(p.reservedSectors) + " --invariant " + name + " " +
                         std::to_string(p.sectors / 2) + " >/dev/null 2>&1";
    EXPECT_EQ(host.Shell(format), 0) << format;
    std::string copy = Tools + "mcopy -i " + name + "@@" + std::to_string(uint64_t(p.start) * 512);
    for (const auto& [file, bytes] : files) {
        std::filesystem::create_directories(host.Path("files"));
        WriteWholeFile(host.Path("files/" + file), bytes);
        copy += " files/" + file;
    }
    if (!files.empty()) {
        EXPECT_EQ(host.Shell(copy + " ::/"), 0) << copy;
    }
    std::filesystem::remove_all(host.Path("files"));
    Sector own = ReadImageSector(path, p.start);
    std::copy(p.oemName.begin(), p.oemName.end(), own.begin() + 3);
    if (p.installed)
        own = Installed(own);
    WriteImageBytes(path, uint64_t(p.start) * 512, {own.begin(), own.end()});
    return path;
}

std::string Line(const std::string& out, const std::string& start)
{
    size_t at = out.find("\n" + start);
    if (at == std::string::npos)
        return "(no line " + start + ")";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

struct CheckCase {
    const char* name;
    Files files;
    Partition partition;
    const char* words;          // beyond --disk d.img --check
    int exitCode;
    const char* verdict;        // the verdict line
    const char* line;           // a line of the report that names the finding
};

const CheckCase Cases[] = {
    {"set-up 1: the old DOS kept by Windows 95 Setup", KeptByWindows95Setup(), {}, "", 0, "verdict: ready",
     "    old DOS:       IO.DOS, MSDOS.DOS, COMMAND.DOS, AUTOEXEC.DOS, CONFIG.DOS (kept or copied by hand)"},
    {"set-up 2: DOS 6.xx copied by hand", CopiedByHand(), {}, "", 0, "verdict: ready",
     "    old DOS:       IO.DOS, MSDOS.DOS, COMMAND.DOS, AUTOEXEC.DOS (missing), CONFIG.DOS (missing) (kept or copied by hand)"},
    {"after switching to the previous version", AfterSwitchingToThePreviousVersion(), {}, "", 0, "verdict: ready",
     "  boot file:       WINBOOT.SYS (the root holds it): passes the loader's test (\"MZ\" at its start, \"BJ\" at byte 512)"},
    {"no BootMulti", With(KeptByWindows95Setup(), "MSDOS.SYS", Windows95MsdosSys("BootGUI=1\r\n")), {}, "", 1,
     "verdict: not ready: [Options] of MSDOS.SYS does not set BootMulti (it is 0 then): set BootMulti=1 in [Options] "
     "of MSDOS.SYS",
     "  MSDOS.SYS:       Windows 95's text form; [Options]: BootMulti=(not set), BootGUI=1"},
    {"BootMulti=0", With(KeptByWindows95Setup(), "MSDOS.SYS", Windows95MsdosSys("BootGUI=1\r\nbootmulti = 0\r\n")), {},
     "", 1, "verdict: not ready: [Options] of MSDOS.SYS says BootMulti=0: set BootMulti=1 in [Options] of MSDOS.SYS",
     "  MSDOS.SYS:       Windows 95's text form; [Options]: BootMulti=0, BootGUI=1"},
    {"BootMulti=1 outside [Options]",
     With(KeptByWindows95Setup(), "MSDOS.SYS", Bytes("[Paths]\r\nBootMulti=1\r\n[Options]\r\nBootGUI=1\r\n")), {}, "", 1,
     "verdict: not ready: [Options] of MSDOS.SYS does not set BootMulti (it is 0 then): set BootMulti=1 in [Options] "
     "of MSDOS.SYS",
     "  MSDOS.SYS:       Windows 95's text form; [Options]: BootMulti=(not set), BootGUI=1"},
    {"no IO.DOS", Without(KeptByWindows95Setup(), "IO.DOS"), {}, "", 1,
     "verdict: not ready: the old DOS's IO.DOS is missing: copy DOS 6.xx's IO.SYS to IO.DOS (TESSARK.DOC, section 4)",
     "    old DOS:       IO.DOS (missing), MSDOS.DOS, COMMAND.DOS, AUTOEXEC.DOS, CONFIG.DOS (kept or copied by hand)"},
    {"no MSDOS.DOS", Without(KeptByWindows95Setup(), "MSDOS.DOS"), {}, "", 1,
     "verdict: not ready: the old DOS's MSDOS.DOS is missing: copy DOS 6.xx's MSDOS.SYS to MSDOS.DOS (TESSARK.DOC, "
     "section 4)",
     "    old DOS:       IO.DOS, MSDOS.DOS (missing), COMMAND.DOS, AUTOEXEC.DOS, CONFIG.DOS (kept or copied by hand)"},
    {"no COMMAND.DOS", Without(KeptByWindows95Setup(), "COMMAND.DOS"), {}, "", 1,
     "verdict: not ready: the old DOS's COMMAND.DOS is missing: copy DOS 6.xx's COMMAND.COM to COMMAND.DOS "
     "(TESSARK.DOC, section 4)",
     "    old DOS:       IO.DOS, MSDOS.DOS, COMMAND.DOS (missing), AUTOEXEC.DOS, CONFIG.DOS (kept or copied by hand)"},
    {"WINBOOT.SYS without \"MZ\"", With(AfterSwitchingToThePreviousVersion(), "WINBOOT.SYS", BootFile("ZM", "BJ")), {},
     "", 1,
     "verdict: not ready: WINBOOT.SYS fails the loader's test (no \"MZ\" at its start): the PC stops with \"Ungueltiges "
     "System\": put Windows 95's IO.SYS there as WINBOOT.SYS, or delete WINBOOT.SYS when Windows 95 was started last "
     "(the loader does not fall back to IO.SYS)",
     "  boot file:       WINBOOT.SYS (the root holds it): fails the loader's test: no \"MZ\" at its start"},
    {"WINBOOT.SYS without \"BJ\" at byte 512, IO.SYS a good one",
     With(AfterSwitchingToThePreviousVersion(), "WINBOOT.SYS", BootFile("MZ", "JB")), {}, "", 1,
     "verdict: not ready: WINBOOT.SYS fails the loader's test (no \"BJ\" at byte 512): the PC stops with \"Ungueltiges "
     "System\": put Windows 95's IO.SYS there as WINBOOT.SYS, or delete WINBOOT.SYS when Windows 95 was started last "
     "(the loader does not fall back to IO.SYS)",
     "  boot file:       WINBOOT.SYS (the root holds it): fails the loader's test: no \"BJ\" at byte 512"},
    {"IO.SYS without \"BJ\"", With(KeptByWindows95Setup(), "IO.SYS", BootFile("MZ", "  ")), {}, "", 1,
     "verdict: not ready: IO.SYS fails the loader's test (no \"BJ\" at byte 512): the PC stops with \"Ungueltiges "
     "System\": copy Windows 95's IO.SYS to the root directory",
     "  boot file:       IO.SYS (the root holds no WINBOOT.SYS): fails the loader's test: no \"BJ\" at byte 512"},
    {"neither boot file", Without(KeptByWindows95Setup(), "IO.SYS"), {}, "", 1,
     "verdict: not ready: the root directory holds neither WINBOOT.SYS nor IO.SYS: copy Windows 95's IO.SYS to the root "
     "directory",
     "  boot file:       none: the root holds neither WINBOOT.SYS nor IO.SYS"},
    {"new sector not installed", KeptByWindows95Setup(), {.installed = false}, "", 1,
     "verdict: not ready: the new boot sector is not installed: install it (tessark --disk d.img, or TESSARK on the PC)",
     "  new boot sector: not installed"},
    {"a binary MSDOS.SYS", With(KeptByWindows95Setup(), "MSDOS.SYS", BinaryMsdosSys()), {}, "", 1,
     "verdict: not ready: MSDOS.SYS is a binary DOS file, not Windows 95's text form: put Windows 95's text MSDOS.SYS "
     "back (DOS 6.xx's belongs in MSDOS.DOS)",
     "  MSDOS.SYS:       a binary DOS file, not Windows 95's text form"},
    {"after the switch, MSDOS.W40 without BootMulti",
     With(AfterSwitchingToThePreviousVersion(), "MSDOS.W40", Windows95MsdosSys("BootGUI=1\r\n")), {}, "", 1,
     "verdict: not ready: [Options] of MSDOS.W40 does not set BootMulti (it is 0 then): set BootMulti=1 in [Options] "
     "of MSDOS.W40",
     "  MSDOS.SYS:       the old DOS's (Windows 95's is put aside)"},
    // The partition starts on cylinder 1023 (sector 1023 x 16 x 63); 2000
    // reserved sectors put its root directory on cylinder 1025. The table's
    // CHS fields past cylinder 1023 say nothing of the geometry: it is given.
    {"root directory past cylinder 1024", KeptByWindows95Setup(),
     {.start = 1023 * 1008, .sectors = 40000, .reservedSectors = 2000, .diskBytes = uint64_t(1070 * 1008) * 512}, "--geometry 16/63", 1,
     "verdict: not ready: the root directory lies at cylinder 1025 under the BPB's geometry, past the 1024 the loader "
     "reaches: the partition's root directory and boot file must lie below cylinder 1024 (the first 8 GB at 255/63)",
     "  reach:           the root directory to cylinder 1025, IO.SYS to cylinder 1025 under the BPB's 16/63: past the "
     "1024 cylinders the loader reaches"},
    {"the partition named with --partition", KeptByWindows95Setup(), {.oemName = "MSDOS5.0"}, "--partition 0", 0,
     "verdict: ready", "partition 0 (--partition): OEM name MSDOS5.0, FAT16, sectors 63-40062"},
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class HostCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(HostCheck, NamesTheMissingPieceAndWritesNothing)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    const CheckCase& c = GetParam();
    HostCommand host;
    std::string path = MakeImage(host, "d.img", c.files, c.partition);
    std::string before = HostCommand::Slurp(path);
    HostCommandResult result = host.Run(std::string("--disk d.img --check ") + c.words);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Line(result.out, "verdict:"), c.verdict) << result.out;
    EXPECT_EQ(Line(result.out, std::string(c.line).substr(0, 18)), c.line) << result.out;
    EXPECT_EQ(HostCommand::Slurp(path), before) << "--check changed the image";
    EXPECT_FALSE(std::filesystem::exists(host.Path("BOOTSEC.ORI")));
}

INSTANTIATE_TEST_SUITE_P(SetUpsAndMissingPieces, HostCheck, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The whole report of set-up 1, each line as the user reads it.
TEST(HostCheckReport, SetUp1WholeReport)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    HostCommand host;
    MakeImage(host, "d.img", KeptByWindows95Setup());
    HostCommandResult result = host.Run("--check --disk d.img");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "hard disk 0 (BIOS drive 80h): d.img\n"
              "partition 0 (the one the dialogue proposes): OEM name MSWIN4.1, FAT16, sectors 63-40062\n"
              "  new boot sector: installed\n"
              "  BPB:             16/63, hidden sectors 63: fits the disk (16/63, partition at sector 63)\n"
              "  boot file:       IO.SYS (the root holds no WINBOOT.SYS): passes the loader's test (\"MZ\" at its "
              "start, \"BJ\" at byte 512)\n"
              "  MSDOS.SYS:       Windows 95's text form; [Options]: BootMulti=1, BootGUI=1\n"
              "  DOS set:         Windows 95 started last (no WINBOOT.SYS in the root)\n"
              "    Windows 95:    IO.SYS, MSDOS.SYS, COMMAND.COM\n"
              "    old DOS:       IO.DOS, MSDOS.DOS, COMMAND.DOS, AUTOEXEC.DOS, CONFIG.DOS (kept or copied by hand)\n"
              "  reach:           the root directory to cylinder 0, IO.SYS to cylinder 0 under the BPB's 16/63: below "
              "cylinder 1024, as the loader needs\n"
              "verdict: ready\n");
}

// --json: the same findings as fields, one document; a script reads the
// verdict and each missing piece from it.
TEST(HostCheckReport, JsonHasTheVerdictAndEachProblem)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    HostCommand host;
    MakeImage(host, "d.img", Without(With(AfterSwitchingToThePreviousVersion(), "MSDOS.W40",
                                          Windows95MsdosSys("BootMulti=0\r\nBootGUI=0\r\n")), "COMMAND.COM"));
    HostCommandResult result = host.Run("--disk d.img --check --json");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    nlohmann::json report = nlohmann::json::parse(result.out);
    EXPECT_EQ(report["version"], 1);
    EXPECT_EQ(report["path"], "d.img");
    EXPECT_EQ(report["oem_name"], "MSWIN4.1");
    EXPECT_EQ(report["ready"], false);
    EXPECT_EQ(report["partition"], 0);
    EXPECT_EQ(report["partition_chosen_by"], "proposal");
    EXPECT_EQ(report["new_boot_sector_installed"], true);
    EXPECT_EQ(report["boot_file"]["name"], "WINBOOT.SYS");
    EXPECT_EQ(report["boot_file"]["passes_loader_test"], true);
    EXPECT_EQ(report["options_file"]["name"], "MSDOS.W40");
    EXPECT_EQ(report["options_file"]["windows95_text"], true);
    EXPECT_EQ(report["options_file"]["boot_multi"], "0");
    EXPECT_EQ(report["options_file"]["boot_gui"], "0");
    EXPECT_EQ(report["dos_set"]["state"], "previous-version");
    EXPECT_EQ(report["reach"]["root_directory"], true);
    EXPECT_EQ(report["reach"]["boot_file"], true);
    std::vector<std::string> pieces;
    for (const auto& problem : report["problems"])
        pieces.push_back(problem["piece"]);
    EXPECT_EQ(pieces, (std::vector<std::string>{"boot_multi", "old_dos_files"}));
    EXPECT_EQ(report["problems"][1]["problem"], "the old DOS's COMMAND.COM is missing");
    EXPECT_EQ(report["verdict"].get<std::string>().rfind("not ready: [Options] of MSDOS.W40 says BootMulti=0", 0), 0u)
        << report["verdict"];
}

// Partitions it cannot check end with exit status 1 and why, on standard
// error, nothing on standard output.
TEST(HostCheckReport, RefusesWhatItCannotCheck)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    HostCommand host;
    MakeImage(host, "d.img", KeptByWindows95Setup(), {.oemName = "MSDOS5.0"});
    // A FAT12 file system: 2000 sectors, far fewer than 4085 clusters.
    WriteDiskImage(host.Path("fat12.img"), Geometry.Bytes(),
                   {{0, MasterBootRecord({EntryAt(Geometry, 63, 6, 2000, true)})}});
    ASSERT_EQ(host.Shell(Tools + "mkfs.fat -F 12 --offset=63 -h 63 -g 16/63 fat12.img 1000 >/dev/null 2>&1"), 0);
    const struct {
        const char* words;
        const char* err;
    } cases[] = {
        {"--disk d.img --check",
         "tessark: d.img: no partition of hard disk 0 is proposed (none has Windows 95 OSR2's boot sector, MSWIN4.1, on "
         "FAT16): name the one to check with --partition N\n"},
        {"--disk d.img --check --partition 2", "tessark: d.img: partition 2 of hard disk 0 is empty\n"},
        {"--disk fat12.img --check --partition 0",
         "tessark: fat12.img: partition 0 of hard disk 0 is not FAT16 or cannot be read: it has "},
        {"--disk d.img --json", "tessark: --json only goes with --list, --show-geometry or --check\n"},
        {"--disk d.img --check --yes", "tessark: --check goes alone: "},
        {"--disk d.img --check -HD:1", "tessark: --check goes alone: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        HostCommandResult result = host.Run(c.words);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, std::strlen(c.err)), c.err);
    }
    EXPECT_NE(host.Run("--disk fat12.img --check --partition 0").err.find("which is FAT12"), std::string::npos);
}

// The disk is opened read-only, so an image nobody may write is checked.
TEST(HostCheckReport, OpensTheDiskReadOnly)
{
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    if (!HostCommand::HasStrace())
        GTEST_SKIP() << "strace is missing";
    HostCommand host;
    std::string path = MakeImage(host, "d.img", KeptByWindows95Setup());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(host.Run("--disk d.img --check").exitCode, 0);
    std::string modes = host.OpenModes("--disk d.img --check", "", "d.img");
    EXPECT_NE(modes, "");
    EXPECT_EQ(modes.find("O_RDWR"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("O_WRONLY"), std::string::npos) << modes;
}

// The same reads through qemu-nbd: a qcow2 of a set-up that lacks BootMulti.
TEST(HostCheckReport, ThroughQemuNbd)
{
#ifndef TESSARK_WITH_LIBNBD
    GTEST_SKIP() << "tessark is built without libnbd";
#endif
    if (!HaveFatTools())
        GTEST_SKIP() << "mkfs.fat or mcopy is missing (Debian: dosfstools, mtools)";
    if (!HostCommand::HasQemuImg() || std::system("command -v qemu-nbd >/dev/null") != 0)
        GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
    HostCommand host;
    MakeImage(host, "d.img", With(CopiedByHand(), "MSDOS.SYS", Windows95MsdosSys("BootGUI=1\r\n")));
    ASSERT_EQ(host.Shell("qemu-img convert -f raw -O qcow2 d.img d.qcow2"), 0);
    std::string before = HostCommand::Slurp(host.Path("d.qcow2"));
    HostCommandResult qcow2 = host.Run("--disk d.qcow2 --check"), raw = host.Run("--disk d.img --check");
    EXPECT_EQ(qcow2.exitCode, 1) << qcow2.err;
    EXPECT_EQ(Line(qcow2.out, "verdict:"),
              "verdict: not ready: [Options] of MSDOS.SYS does not set BootMulti (it is 0 then): set BootMulti=1 in "
              "[Options] of MSDOS.SYS");
    // The report but its first line (the path) is the raw image's.
    EXPECT_EQ(qcow2.out.substr(qcow2.out.find('\n')), raw.out.substr(raw.out.find('\n')));
    EXPECT_EQ(HostCommand::Slurp(host.Path("d.qcow2")), before);
}
}  // namespace
