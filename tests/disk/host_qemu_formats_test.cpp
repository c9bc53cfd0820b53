// Images in QEMU's formats, worked on in place through tessark's own
// qemu-nbd: made with qemu-img from a raw disk, installed on, and read back
// by qemu-img itself. Only the partition's first sector differs, the image
// stays consistent for QEMU's checker, what QEMU keeps beside the disk
// (backing files, snapshots, the format's own identities) stays as it was,
// and -R brings the old sector back. A running QEMU keeps tessark out.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

extern char** environ;

#ifndef TESSARK_READ_BACK_SHIM   // built without libnbd: the tests that need it skip
#define TESSARK_READ_BACK_SHIM ""
#endif

namespace {
const DiskGeometry Geometry{64, 16, 63};

class HostQemuFormats : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef TESSARK_WITH_LIBNBD
        GTEST_SKIP() << "tessark is built without libnbd: images in QEMU's formats are refused";
#endif
        if (!HostCommand::HasQemuImg() || !HostCommand::HasProgram("qemu-nbd"))
            GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
        disk_ = layout_.Make();
        host_.WriteDisk("raw.img", disk_);
        raw_ = HostCommand::Slurp(host_.Path("raw.img"));
    }

    // The disk the image holds, as qemu-img reads it.
    std::string AsRaw(const std::string& image, const std::string& options = "")
    {
        std::string out = "as-raw-" + std::to_string(++conversions_) + ".img";
        EXPECT_EQ(host_.Shell("qemu-img convert " + options + " -O raw '" + image + "' " + out), 0);
        return HostCommand::Slurp(host_.Path(out));
    }

    // The numbers of the sectors in which a differs from b.
    static std::string Changed(const std::string& a, const std::string& b)
    {
        std::string sectors;
        for (size_t at = 0; at < std::max(a.size(), b.size()); at += 512)
            if (a.substr(std::min(at, a.size()), 512) != b.substr(std::min(at, b.size()), 512))
                sectors += std::to_string(at / 512) + " ";
        return sectors;
    }

    std::string InstalledSector()
    {
        Sector installed = Installed(disk_.sectors.at(layout_.osr2Start));
        return std::string(installed.begin(), installed.end());
    }

    // An install, then the disk as qemu-img reads it: only sector 63
    // differs from the raw disk, and it is the installed sector.
    void ExpectInstall(const std::string& image)
    {
        std::remove(host_.Path("BOOTSEC.ORI").c_str());
        HostCommandResult result = host_.Run("--disk " + image, "c\nyy");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
        std::string after = AsRaw(image);
        EXPECT_EQ(Changed(raw_, after), std::to_string(layout_.osr2Start) + " ");
        EXPECT_EQ(after.substr(layout_.osr2Start * 512, 512), InstalledSector());
    }

    void ExpectRestore(const std::string& image)
    {
        HostCommandResult result = host_.Run("--disk " + image + " -R", "c\nyy");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Changed(raw_, AsRaw(image)), "") << "-R did not bring back the old sector";
    }

    HostCommand host_;
    Osr2Disk layout_{Geometry};
    DiskSpec disk_;
    std::string raw_;
    int conversions_ = 0;
};

std::string Bytes(const std::string& path, size_t at, size_t count)
{
    return HostCommand::Slurp(path).substr(at, count);
}

TEST_F(HostQemuFormats, EachFormatTakesTheInstallInPlaceAndGivesTheSectorBack)
{
    struct Case {
        std::string image, convert;
        bool checked;        // qemu-img check knows the format
    };
    for (const Case& c : std::vector<Case>{
             {"disk.qcow2", "-O qcow2", true},
             {"disk.vdi", "-O vdi", true},
             {"disk.vhd", "-O vpc -o force_size=on", false},
             {"sparse.vmdk", "-O vmdk -o subformat=monolithicSparse", true},
             {"split.vmdk", "-O vmdk -o subformat=twoGbMaxExtentSparse", true},
             {"flat.vmdk", "-O vmdk -o subformat=monolithicFlat", true},
             {"disk.vhdx", "-O vhdx", true},
         }) {
        SCOPED_TRACE(c.image);
        ASSERT_EQ(host_.Shell("qemu-img convert -f raw " + c.convert + " raw.img " + c.image), 0);
        ASSERT_EQ(Changed(raw_, AsRaw(c.image)), "");
        ExpectInstall(c.image);
        if (c.checked) {
            EXPECT_EQ(host_.Shell("qemu-img check -q " + c.image), 0) << "qemu-img check finds the image damaged";
        }
        ExpectRestore(c.image);
    }
}

// qcow2 version 3's features that put clusters elsewhere: an external
// data file (the L2 entries point into it, not into the qcow2 file) and
// extended L2 entries (16 bytes each; a cluster is written by
// subclusters, so the file may end inside its last one). Sound images of
// either are no image cut short: they take the install in place.
TEST_F(HostQemuFormats, AQcow2WithAnExternalDataFileOrExtendedL2TakesTheInstallInPlace)
{
    struct Case {
        const char* name;
        std::string options;
        std::function<bool(uint64_t)> laidOut;   // by the qcow2 file's size: as the feature lays it out
    };
    const uint64_t cluster = 65536, lastData = uint64_t(layout_.dosStart) * 512;
    for (const Case& c : std::vector<Case>{
             // The last cluster's data past the qcow2 file's end.
             {"an external data file", "data_file=disk.data", [&](uint64_t bytes) { return bytes <= lastData; }},
             // The file's end inside its last cluster.
             {"extended L2 entries", "extended_l2=on", [&](uint64_t bytes) { return bytes % cluster != 0; }},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host_.Shell("rm -f disk.qcow2 disk.data && qemu-img create -q -f qcow2 -o " + c.options +
                              " disk.qcow2 " + std::to_string(Geometry.Bytes()) +
                              " && qemu-img convert -n -f raw -O qcow2 raw.img disk.qcow2"), 0);
        ASSERT_TRUE(c.laidOut(HostCommand::Slurp(host_.Path("disk.qcow2")).size())) << "laid out as a plain qcow2";
        ASSERT_EQ(Changed(raw_, AsRaw("disk.qcow2")), "");
        ExpectInstall("disk.qcow2");
        EXPECT_EQ(host_.Shell("qemu-img check -q disk.qcow2"), 0) << "qemu-img check finds the image damaged";
        ExpectRestore("disk.qcow2");
    }
}

// The line of a VMDK descriptor that starts with `key`, or "".
std::string DescriptorLine(const std::string& descriptor, const std::string& key)
{
    size_t at = descriptor.find("\n" + key);
    return at == std::string::npos ? "" : descriptor.substr(at + 1, descriptor.find('\n', at + 1) - at - 1);
}

// What makes the image the same one to its emulator: a VDI's creation
// UUID; a dynamic VHD's unique id and its footer's geometry, in the footer
// at the end and in its copy at the start; a VMDK descriptor's geometry.
// A VMDK's content id is new after a write, as the format asks, so that a
// delta made on it sees its parent changed.
TEST_F(HostQemuFormats, TheFormatsOwnIdentitiesStay)
{
    ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O vmdk -o subformat=monolithicFlat raw.img flat.vmdk"), 0);
    const std::string descriptor = HostCommand::Slurp(host_.Path("flat.vmdk"));
    ASSERT_NE(DescriptorLine(descriptor, "CID="), "");
    ASSERT_NE(DescriptorLine(descriptor, "ddb.geometry.heads"), "");
    ExpectInstall("flat.vmdk");
    const std::string written = HostCommand::Slurp(host_.Path("flat.vmdk"));
    EXPECT_NE(DescriptorLine(written, "CID="), DescriptorLine(descriptor, "CID=")) << "the CID stayed after a write";
    for (const char* key : {"ddb.geometry.cylinders", "ddb.geometry.heads", "ddb.geometry.sectors"})
        EXPECT_EQ(DescriptorLine(written, key), DescriptorLine(descriptor, key)) << key;

    ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O vdi raw.img disk.vdi && qemu-img convert -f raw -O vpc -o force_size=on raw.img disk.vhd"), 0);
    std::string vdiUuid = Bytes(host_.Path("disk.vdi"), 0x188, 16);
    std::string vhd = HostCommand::Slurp(host_.Path("disk.vhd"));
    ASSERT_EQ(vhd.substr(vhd.size() - 512, 8), "conectix");
    auto identity = [](const std::string& image) {
        std::string footer = image.substr(image.size() - 512), copy = image.substr(0, 512);
        return footer.substr(0x38, 4) + footer.substr(0x44, 16) + copy.substr(0x38, 4) + copy.substr(0x44, 16);
    };
    std::string vhdIdentity = identity(vhd);
    ASSERT_EQ(vdiUuid.size(), 16u);
    ExpectInstall("disk.vdi");
    ExpectInstall("disk.vhd");
    EXPECT_EQ(Bytes(host_.Path("disk.vdi"), 0x188, 16), vdiUuid);
    EXPECT_EQ(identity(HostCommand::Slurp(host_.Path("disk.vhd"))), vhdIdentity);
}

// The write lands in the overlay (a qcow2 over a qcow2, a VMDK delta over
// a VMDK); the base stays byte for byte and the overlay still names it.
TEST_F(HostQemuFormats, AnOverlayTakesTheWriteAndItsBaseStays)
{
    for (const std::string format : {"qcow2", "vmdk"}) {
        SCOPED_TRACE(format);
        const std::string base = "base." + format, over = "over." + format;
        ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O " + format + " raw.img " + base + " && qemu-img create -q -f " +
                              format + " -b " + base + " -F " + format + " " + over), 0);
        std::string before = HostCommand::Slurp(host_.Path(base));
        ExpectInstall(over);
        EXPECT_EQ(HostCommand::Slurp(host_.Path(base)), before) << "the base image changed";
        EXPECT_EQ(Changed(raw_, AsRaw(base)), "");
        EXPECT_EQ(host_.Shell("qemu-img info -f " + format + " " + over + " | grep -q '^backing file: " + base + "'"), 0)
            << "the overlay lost its backing file";
        EXPECT_EQ(host_.Shell("qemu-img check -q " + over), 0);
        ExpectRestore(over);
    }
}

// A VMDK descriptor of flat extents of 2 GiB each: the partition chosen
// starts in the second extent (at cylinder 268 of 255 heads), and QEMU
// writes its sector there, in place; nothing else of the disk changes.
TEST_F(HostQemuFormats, APartitionInTheSecondExtentOfASplitFlatVmdk)
{
    Osr2Disk layout{{400, 255, 63}};
    layout.osr2Start = 268 * 255 * 63;
    layout.dosStart = 63;
    ASSERT_GT(uint64_t(layout.osr2Start) * 512, uint64_t(2) << 30) << "the partition is in the first extent";
    DiskSpec disk = layout.Make();
    host_.WriteDisk("big.img", disk);   // sparse: 3 GB of holes and three sectors
    ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentFlat big.img big.vmdk"), 0);
    ASSERT_EQ(host_.Shell("test -f big-f002.vmdk"), 0) << "qemu-img made no second extent";
    // qemu-img gives the descriptor a geometry of its own rule (16 heads),
    // which the table contradicts: the geometry the table was made with.
    HostCommandResult result = host_.Run("--disk big.vmdk --geometry 255/63 --yes");
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_NE(result.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << result.out;
    // qemu-img compare names the first sector that differs, reading only
    // what the images hold.
    EXPECT_EQ(host_.Shell("qemu-img compare -q -f raw -F vmdk big.img big.vmdk"), 1);
    const uint64_t inExtent = (uint64_t(layout.osr2Start) - (uint64_t(2) << 21)) * 512;   // the first holds 2 GiB
    Sector installed = Installed(disk.sectors.at(layout.osr2Start));
    EXPECT_TRUE(ReadImageSector(host_.Path("big-f002.vmdk"), uint32_t(inExtent / 512)) == installed)
        << "the sector is not in the second extent where the partition starts";
    std::ofstream(host_.Path("installed.sector"), std::ios::binary).write(reinterpret_cast<const char*>(installed.data()), 512);
    ASSERT_EQ(host_.Shell("dd if=installed.sector of=big.img bs=512 seek=" + std::to_string(layout.osr2Start) +
                          " conv=notrunc status=none"), 0);
    EXPECT_EQ(host_.Shell("qemu-img compare -q -f raw -F vmdk big.img big.vmdk"), 0) << "more than the sector changed";
    EXPECT_EQ(host_.Shell("qemu-img check -q big.vmdk"), 0);
}

// A backup named as one of the files QEMU reads the disk from (an
// overlay's base, a VMDK descriptor's flat extent) would replace that file:
// refused, exit 1, every file as it was.
TEST_F(HostQemuFormats, ABackupThatIsAFileOfTheDiskIsRefused)
{
    struct Case {
        std::string make, disk, file;
    };
    for (const Case& c : std::vector<Case>{
             {"qemu-img convert -f raw -O qcow2 raw.img base.qcow2 && "
              "qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 over.qcow2", "over.qcow2", "base.qcow2"},
             {"qemu-img convert -f raw -O vmdk -o subformat=monolithicFlat raw.img flat.vmdk", "flat.vmdk",
              "flat-flat.vmdk"},
         }) {
        SCOPED_TRACE(c.disk);
        ASSERT_EQ(host_.Shell(c.make), 0);
        std::string disk = HostCommand::Slurp(host_.Path(c.disk)), file = HostCommand::Slurp(host_.Path(c.file));
        for (const char* run : {"", " -- -R"}) {
            HostCommandResult result = host_.Run("--disk " + c.disk + " --backup " + c.file + run, "c\nyyyy");
            EXPECT_EQ(result.exitCode, 1) << run;
            EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
            EXPECT_EQ(result.err, "tessark: " + c.file + " is a file of the disk " + c.disk + " (QEMU reads the disk "
                                  "from it: a backing file or an extent): tessark leaves it as it is; nothing was "
                                  "written to the disk\n") << run;
            EXPECT_EQ(HostCommand::Slurp(host_.Path(c.disk)), disk) << run;
            EXPECT_EQ(HostCommand::Slurp(host_.Path(c.file)), file) << run;
        }
    }
}

// An internal snapshot is listed after the install and still holds the
// disk as it was when it was taken.
TEST_F(HostQemuFormats, AnInternalSnapshotStays)
{
    ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O qcow2 raw.img disk.qcow2 && qemu-img snapshot -c before disk.qcow2"), 0);
    ExpectInstall("disk.qcow2");
    EXPECT_EQ(host_.Shell("qemu-img snapshot -l disk.qcow2 | grep -q ' before '"), 0) << "the snapshot is gone";
    EXPECT_EQ(Changed(raw_, AsRaw("disk.qcow2", "-l snapshot.name=before")), "") << "the snapshot changed";
    EXPECT_EQ(host_.Shell("qemu-img check -q disk.qcow2"), 0);
}

// QEMU reads "name:" at the start of a file name as a protocol, a leading
// "-" as an option and a comma, where options are given, as the end of
// the name: tessark's qemu-nbd gets the file either way.
TEST_F(HostQemuFormats, NamesQemuWouldReadOtherwiseAreTheFile)
{
    for (const std::string name : {"nbd:disk.qcow2", "-disk.qcow2", "a,file.filename=x.qcow2"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O qcow2 raw.img ./" + name), 0);
        HostCommandResult result = host_.Run("--disk=" + name + " --show-geometry");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("  size:     " + std::to_string(Geometry.Bytes()) + " bytes, " +
                                  std::to_string(Geometry.Bytes() / 512) + " sectors (a qcow2 image, read through qemu-nbd)\n"),
                  std::string::npos) << result.out;
    }
}

// Whether an open file description lock of another process lies on the
// file: QEMU's, here. Asked without taking one, which could keep QEMU out.
bool Locked(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

// A virtual machine that has the image open, stopped before its first
// instruction; ended with the test.
class RunningQemu {
public:
    explicit RunningQemu(const std::string& image)
    {
        std::vector<std::string> words = {"qemu-system-i386", "-display", "none", "-S", "-monitor", "none",
                                          "-serial", "none", "-drive", "file=" + image + ",format=qcow2,if=ide"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~RunningQemu()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

TEST_F(HostQemuFormats, AnImageARunningQemuHoldsIsRefusedAtStartUpAndCanBeLookedAt)
{
    if (!HostCommand::HasProgram("qemu-system-i386"))
        GTEST_SKIP() << "qemu-system-i386 is missing (Debian: qemu-system-x86)";
    ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O qcow2 raw.img disk.qcow2"), 0);
    std::string before = HostCommand::Slurp(host_.Path("disk.qcow2"));
    RunningQemu qemu(host_.Path("disk.qcow2"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Locked(host_.Path("disk.qcow2")) && qemu.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(qemu.Running()) << "QEMU did not start";
    ASSERT_TRUE(Locked(host_.Path("disk.qcow2"))) << "QEMU took no lock on the image";

    for (const char* words : {"--disk disk.qcow2", "--disk disk.qcow2 --dry-run"}) {
        SCOPED_TRACE(words);
        HostCommandResult result = host_.Run(words, "c\nyy");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "") << "the dialogue started";
        const std::string start = "tessark: disk.qcow2 is in use by QEMU or another program, which holds its lock: qemu-nbd: ";
        EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
        EXPECT_NE(result.err.find("Failed to get shared \"write\" lock"), std::string::npos) << result.err;
    }
    // Looking at it takes no lock, as for a raw image a QEMU runs on.
    HostCommandResult shown = host_.Run("--disk disk.qcow2 --show-geometry");
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("  found:    from the partition table\n"), std::string::npos) << shown.out;
    HostCommandResult listed = host_.Run("--disk disk.qcow2 --list");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("<- use"), std::string::npos) << listed.out;
    EXPECT_EQ(HostCommand::Slurp(host_.Path("disk.qcow2")), before);
}

// qemu-nbd as a stand-in plays it: the real one, with something done first
// or after. The stand-in keeps the real one's process id (exec), so that
// the socket handed over is still addressed to it.
class QemuNbdStandIn : public HostQemuFormats {
protected:
    void UseStandIn(const std::string& script)
    {
        std::ofstream(host_.Path("qemu-nbd")) << "#!/bin/bash\nwritable=yes\n"
                                                 "for word; do [ \"$word\" = --read-only ] && writable=no; done\n"
                                              << script;
        ASSERT_EQ(chmod(host_.Path("qemu-nbd").c_str(), 0755), 0);
        variable_.emplace("TESSARK_QEMU_NBD", host_.Path("qemu-nbd"));
        ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O qcow2 raw.img disk.qcow2"), 0);
    }
    std::optional<ScopedVariable> variable_;
};

// The writable qemu-nbd does not come up: refused in tessark's words with
// QEMU's reason, the image as it was.
TEST_F(QemuNbdStandIn, AWritableExportThatFailsWritesNothing)
{
    UseStandIn("[ $writable = yes ] && { echo 'qemu-nbd: Could not open the image: Permission denied' >&2; exit 1; }\n"
               "exec qemu-nbd \"$@\"\n");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.substr(result.err.find("tessark: qemu-nbd")),
              "tessark: qemu-nbd cannot open disk.qcow2: qemu-nbd: Could not open the image: Permission denied. "
              "Nothing was written to the disk\n");
    EXPECT_EQ(Changed(raw_, AsRaw("disk.qcow2")), "");
}

// Started by a socket-activated program, tessark inherits its LISTEN_*
// variables. Each qemu-nbd gets tessark's socket alone: LISTEN_PID its own
// process id, LISTEN_FDS 1, no LISTEN_FDNAMES. A stale LISTEN_PID ahead
// of tessark's has QEMU 7.2's qemu-nbd serve the image on TCP port 10809
// instead; a stale LISTEN_FDS counts sockets it was not given. The stand-in
// records the environment as tessark handed it over (bash itself keeps
// the last of each name).
TEST_F(QemuNbdStandIn, EachQemuNbdGetsOnlyItsOwnSocketActivation)
{
    UseStandIn("{ echo $$; tr '\\0' '\\n' </proc/$$/environ | grep '^LISTEN_'; } >listen.$$\n"
               "exec qemu-nbd \"$@\"\n");
    ScopedVariable pid("LISTEN_PID", "1"), fds("LISTEN_FDS", "2"), names("LISTEN_FDNAMES", "stale");
    ExpectInstall("disk.qcow2");
    int exports = 0;
    for (const auto& file : std::filesystem::directory_iterator(host_.Folder())) {
        if (file.path().filename().string().rfind("listen.", 0) != 0)
            continue;
        ++exports;
        std::istringstream record(HostCommand::Slurp(file.path()));
        std::string self, rest;
        std::getline(record, self);
        std::getline(record, rest, '\0');
        EXPECT_EQ(rest, "LISTEN_PID=" + self + "\nLISTEN_FDS=1\n") << file.path();
    }
    EXPECT_GE(exports, 2) << "not a read-only and a writable export";
}

// Each qemu-nbd opens the image anew (QEMU's checks of the file, its locks):
// a run starts one for the dialogue and, only when it writes, one for the
// write, which also reads the sector back. The stand-in notes each start.
TEST_F(QemuNbdStandIn, ARunStartsQemuNbdOnceToReadAndOnceToWrite)
{
    UseStandIn("echo -n \"$writable \" >>starts\nexec qemu-nbd \"$@\"\n");
    struct Case {
        const char* name;
        std::string words, keys;
        bool restores;        // from the BOOTSEC.ORI of the install before
        std::string starts;   // whether each was writable, in order
    };
    for (const Case& c : std::vector<Case>{
             {"an install", "--disk disk.qcow2", "c\nyy", false, "no yes "},
             {"its restore", "--disk disk.qcow2 -R", "c\nyy", true, "no yes "},
             {"an install declined at the last question", "--disk disk.qcow2", "c\nyn", false, "no "},
             {"a dry run", "--disk disk.qcow2 --dry-run", "c\nyy", false, "no "},
             {"--list", "--disk disk.qcow2 --list", "", false, "no "},
         }) {
        SCOPED_TRACE(c.name);
        std::remove(host_.Path("starts").c_str());
        if (!c.restores)
            std::remove(host_.Path("BOOTSEC.ORI").c_str());
        HostCommandResult result = host_.Run(c.words, c.keys);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(HostCommand::Slurp(host_.Path("starts")), c.starts);
    }
    EXPECT_EQ(Changed(raw_, AsRaw("disk.qcow2")), "") << "the restore did not bring the old sector back";
}

// Between the read-only export's end and the writable one's start another
// program changes the partition table: the checks made again through the
// writable export find it.
TEST_F(QemuNbdStandIn, ATableChangedBeforeTheWritableExportIsFound)
{
    UseStandIn("[ $writable = yes ] && qemu-io -f qcow2 -c 'write -P 0x55 446 16' \"${@: -1}\" >/dev/null\n"
               "exec qemu-nbd \"$@\"\n");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("tessark: the partition table of disk.qcow2 changed since it was shown: nothing was written"),
              std::string::npos) << result.err;
    EXPECT_EQ(Changed(raw_, AsRaw("disk.qcow2")), "0 ") << "more than the table changed";
}

// The image is replaced by a copy of itself as the read-only export ends:
// the writable one would open the copy, which nobody showed, so nothing
// is written to either.
TEST_F(QemuNbdStandIn, AnImageReplacedBeforeTheWritableExportIsRefused)
{
    UseStandIn("[ $writable = yes ] && exec qemu-nbd \"$@\"\n"
               "( export LISTEN_PID=$BASHPID; exec qemu-nbd \"$@\" )\nstatus=$?\n"
               "[ -e replaced ] || { cp disk.qcow2 copy.qcow2 && mv copy.qcow2 disk.qcow2 && touch replaced; }\n"
               "exit $status\n");
    std::string before = HostCommand::Slurp(host_.Path("disk.qcow2"));
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("tessark: disk.qcow2 is no longer the disk tessark read: it was replaced while the "
                              "program ran. Nothing was written to the disk\n"),
              std::string::npos) << result.err;
    EXPECT_EQ(HostCommand::Slurp(host_.Path("disk.qcow2")), before);
}

// QEMU's flush of the image file fails (QEMU's blkdebug driver between
// qcow2 and the file plays a disk that reports an error): the write is no
// success, and the run says which step failed.
TEST_F(QemuNbdStandIn, AFlushThatFailsIsNoSuccess)
{
    std::ofstream(host_.Path("flush.conf")) << "[inject-error]\nevent = \"flush_to_disk\"\nerrno = \"5\"\nonce = \"on\"\n";
    UseStandIn("[ $writable = no ] && exec qemu-nbd \"$@\"\n"
               "exec qemu-nbd \"${@:1:$#-1}\" \"blkdebug:$PWD/flush.conf:${@: -1}\"\n");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    const std::string start = "tessark: flushing sector 63 of disk.qcow2 through qemu-nbd failed (";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_NE(result.err.find("Input/output error"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; BOOTSEC.ORI holds the sector the image had"), std::string::npos) << result.err;
}

// The sector read back through the writable export after the flush cannot
// be read (QEMU's blkdebug fails every read of the file once the flush has
// reached it): the write is no success, though the write and the flush
// went well.
TEST_F(QemuNbdStandIn, ASectorThatCannotBeReadBackIsNoSuccess)
{
    std::ofstream(host_.Path("read.conf")) << "[set-state]\nstate = \"1\"\nevent = \"flush_to_disk\"\nnew_state = \"2\"\n"
                                              "[inject-error]\nstate = \"2\"\nevent = \"read_aio\"\nerrno = \"5\"\n";
    UseStandIn("[ $writable = no ] && exec qemu-nbd \"$@\"\n"
               "exec qemu-nbd \"${@:1:$#-1}\" \"blkdebug:$PWD/read.conf:${@: -1}\"\n");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    // libnbd's reason (the qemu-nbd here drops the connection on the failed read).
    const std::string start = "tessark: reading back sector 63 of disk.qcow2 through qemu-nbd failed (nbd_pread: ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_NE(result.err.find(". Check the image with qemu-img check disk.qcow2; BOOTSEC.ORI holds the sector the "
                              "image had: tessark --disk disk.qcow2 -R puts it back once the image is sound\n"),
              std::string::npos) << result.err;
}

// QEMU takes the write and the flush, and the sector reads back as another
// one (a libnbd between tessark and the real one changes the bytes the read
// back returns): the write is no success.
TEST_F(QemuNbdStandIn, ASectorThatReadsBackWrongIsNoSuccess)
{
    UseStandIn("exec qemu-nbd \"$@\"\n");
    ScopedVariable libnbd("TESSARK_LIBNBD", TESSARK_READ_BACK_SHIM);
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "tessark: reading back sector 63 of disk.qcow2 through qemu-nbd failed (it does not hold the "
                          "sector written). Check the image with qemu-img check disk.qcow2; BOOTSEC.ORI holds the "
                          "sector the image had: tessark --disk disk.qcow2 -R puts it back once the image is sound\n");
    // The image itself took the write; only the read back was changed.
    EXPECT_EQ(AsRaw("disk.qcow2").substr(layout_.osr2Start * 512, 512), InstalledSector());
}

// The same in a scripted run: a sector that reads back wrong is a failed
// write, so --yes ends 1 too, the failed step its one line on standard
// error; with --quiet nothing else is printed.
TEST_F(QemuNbdStandIn, ASectorThatReadsBackWrongEndsAScriptedRunWith1)
{
    UseStandIn("exec qemu-nbd \"$@\"\n");
    ScopedVariable libnbd("TESSARK_LIBNBD", TESSARK_READ_BACK_SHIM);
    HostCommandResult result = host_.Run("--disk disk.qcow2 --yes --quiet", "");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessark: reading back sector 63 of disk.qcow2 through qemu-nbd failed (it does not hold the "
                          "sector written). Check the image with qemu-img check disk.qcow2; BOOTSEC.ORI holds the "
                          "sector the image had: tessark --disk disk.qcow2 -R puts it back once the image is sound\n");
}

// A write or flush that fails inside QEMU on an image with internal
// snapshots: the advice names the check, and the snapshots, which hold the
// whole disk as it was (QEMU can leave the active disk reading as zeros
// while qemu-img check finds only leaked clusters), with the command that
// puts the newest back; -R would put back only the one sector. That
// command does give the disk back.
TEST_F(QemuNbdStandIn, AFailedWriteOnAnImageWithSnapshotsPointsToThem)
{
    const std::string check = ". Check the image with qemu-img check disk.qcow2; the image's internal snapshot";
    const std::string sectorOnly = ", losing what changed since; BOOTSEC.ORI holds the sector the image had: tessark "
                                   "--disk disk.qcow2 -R puts back only that sector once the rest of the disk reads "
                                   "as it should\n";
    struct Case {
        const char* name;
        std::string event;
        std::vector<std::string> snapshots;   // oldest first, as shell words
        std::string failed, advice;
    };
    for (const Case& c : std::vector<Case>{
             {"the flush fails, one snapshot", "flush_to_disk", {"before"}, "flushing",
              " \"before\" holds the disk as it was when that was taken: should the image read wrong beyond that "
              "sector, qemu-img snapshot -a before disk.qcow2 goes back to it"},
             {"the write fails, one snapshot", "write_aio", {"before"}, "writing",
              " \"before\" holds the disk as it was when that was taken: should the image read wrong beyond that "
              "sector, qemu-img snapshot -a before disk.qcow2 goes back to it"},
             {"the flush fails, two snapshots", "flush_to_disk", {"first", "second"}, "flushing",
              "s \"first\" and \"second\" (qemu-img snapshot -l disk.qcow2 lists them) hold the disk as it was when "
              "each was taken: should the image read wrong beyond that sector, qemu-img snapshot -a second disk.qcow2 "
              "goes back to the newest"},
             {"a name the shell must have quoted", "flush_to_disk", {"\"it's new\""}, "flushing",
              " \"it's new\" holds the disk as it was when that was taken: should the image read wrong beyond that "
              "sector, qemu-img snapshot -a 'it'\\''s new' disk.qcow2 goes back to it"},
         }) {
        SCOPED_TRACE(c.name);
        std::remove(host_.Path("BOOTSEC.ORI").c_str());
        std::ofstream(host_.Path("fault.conf"))
            << "[inject-error]\nevent = \"" << c.event << "\"\nerrno = \"5\"\nonce = \"on\"\n";
        UseStandIn("[ $writable = no ] && exec qemu-nbd \"$@\"\n"
                   "exec qemu-nbd \"${@:1:$#-1}\" \"blkdebug:$PWD/fault.conf:${@: -1}\"\n");
        for (const std::string& name : c.snapshots)
            ASSERT_EQ(host_.Shell("qemu-img snapshot -c " + name + " disk.qcow2"), 0);
        HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
        const std::string start = "tessark: " + c.failed + " sector 63 of disk.qcow2 through qemu-nbd failed (";
        EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
        std::string advice = check + c.advice + sectorOnly;
        EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), advice.size())), advice)
            << result.err;
        // The command as the advice gives it.
        size_t from = result.err.find("qemu-img snapshot -a "), to = result.err.find(" goes back to ");
        ASSERT_LT(from, to) << result.err;
        EXPECT_EQ(host_.Shell(result.err.substr(from, to - from)), 0);
        EXPECT_EQ(Changed(raw_, AsRaw("disk.qcow2")), "") << "the snapshot does not give the disk back";
    }
}

// A write that QEMU took but whose qemu-nbd did not end with status 0 is
// not reported as done: nobody knows what the image holds.
TEST_F(QemuNbdStandIn, AQemuNbdThatDoesNotEndCleanlyIsNoSuccess)
{
    UseStandIn("[ $writable = no ] && exec qemu-nbd \"$@\"\n"
               "( export LISTEN_PID=$BASHPID; exec qemu-nbd \"$@\" )\n"
               "echo 'qemu-nbd: Failed to flush the refcount block cache: Input/output error' >&2\nexit 1\n");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("All done"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "tessark: sector 63 of disk.qcow2 may not be on the image: qemu-nbd did not close disk.qcow2 "
                          "cleanly: qemu-nbd: Failed to flush the refcount block cache: Input/output error. Check the "
                          "image with qemu-img check disk.qcow2; BOOTSEC.ORI holds the sector the image had: tessark "
                          "--disk disk.qcow2 -R puts it back once the image is sound\n");
}
}  // namespace
