// Images whose tables QEMU's own check (qemu-img check) finds in error:
// QEMU opens them without a word, and a sector written through it lands
// elsewhere too. Every run that may write refuses them before the
// dialogue, with QEMU's lines and the qemu-img command that helps, the
// image byte for byte as it was. Leaked clusters are space lost, not an
// error: such an image takes the install.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
const DiskGeometry Geometry{64, 16, 63};

uint64_t BigAt(const std::vector<uint8_t>& bytes, uint64_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes.at(at + uint64_t(i));
    return value;
}

void PutBig(const std::string& path, uint64_t at, uint64_t value, int count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = uint8_t(value >> 8 * (count - 1 - i));
    WriteImageBytes(path, at, bytes);
}

// Where a qcow2 keeps what maps guest cluster 0 (sectors 0 to 127 at 64 KiB
// clusters, the partition's boot sector at 63 among them).
struct Qcow2Tables {
    uint64_t cluster = 0, l2 = 0, refcountBlock = 0, firstData = 0;
    explicit Qcow2Tables(const std::vector<uint8_t>& image)
    {
        cluster = uint64_t(1) << BigAt(image, 20, 4);
        const uint64_t offsets = 0x00FFFFFFFFFFFE00ull;
        l2 = BigAt(image, BigAt(image, 40, 8), 8) & offsets;
        refcountBlock = BigAt(image, BigAt(image, 48, 8), 8) & offsets;
        firstData = BigAt(image, l2, 8) & offsets;
    }
};

class HostQemuCheck : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef TESSARK_WITH_LIBNBD
        GTEST_SKIP() << "tessark is built without libnbd: images in QEMU's formats are refused";
#endif
        if (!HostCommand::HasQemuImg() || std::system("command -v qemu-nbd >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
        disk_ = layout_.Make();
        host_.WriteDisk("raw.img", disk_);
        raw_ = HostCommand::Slurp(host_.Path("raw.img"));
    }

    // The test disk in that format, made by qemu-img.
    std::string Image(const std::string& file, const std::string& format)
    {
        std::remove(host_.Path(file).c_str());
        EXPECT_EQ(host_.Shell("qemu-img convert -f raw -O " + format + " raw.img " + file), 0);
        return host_.Path(file);
    }

    int QemuCheck(const std::string& file) { return host_.Shell("qemu-img check -q " + file + " 2>/dev/null"); }

    std::string AsRaw(const std::string& file)
    {
        EXPECT_EQ(host_.Shell("qemu-img convert -O raw " + file + " as-raw.img"), 0);
        return HostCommand::Slurp(host_.Path("as-raw.img"));
    }

    HostCommand host_;
    Osr2Disk layout_{Geometry};
    DiskSpec disk_;
    std::string raw_;
};

const std::string Lands = ".\nA sector written through QEMU could land in other sectors of the disk as well, so tessark "
                          "writes nothing to it.\n";

std::string Repair(const std::string& file)
{
    return "Repair its tables with\n  qemu-img check -r all -f qcow2 " + file +
           "\n(copy the image first: a repair can lose what it cannot place) and run tessark again\n";
}

// QEMU's words stand in the refusal as QEMU 7.2 says them; the count of
// its lines is its own.
TEST_F(HostQemuCheck, ImagesWhoseTablesAreInErrorAreRefusedBeforeTheDialogue)
{
    struct Case {
        std::string what, file, format;
        std::function<void(const std::string&)> patch;
        std::function<std::string(const std::string&)> lead;   // of the image before the patch
        std::string help;
    };
    auto cluster = [](const std::string& path) {
        Qcow2Tables t(ReadWholeFile(path));
        return std::to_string(t.firstData / t.cluster);
    };
    const std::vector<Case> cases = {
        // The header moves the block map into the data, where zeros send
        // every block of the disk to block 0: a write to sector 63 would
        // change sectors 2111, 4159, ... too.
        {"VDI blocks all on block 0", "disk.vdi", "vdi",
         [](const std::string& path) {
             std::vector<uint8_t> image = ReadWholeFile(path);
             WriteImageLe(path, 340, Le32(&image[344]) + 512);
         },
         [](const std::string&) {
             return "disk.vdi is a VDI image whose tables QEMU's own check finds in error: 32 errors (qemu-img "
                    "check: ERROR: block index 0 also used by 0; ";
         },
         "Copy the disk as QEMU reads it into an image with sound tables with\n"
         "  qemu-img convert -f vdi -O vdi disk.vdi disk-sound.vdi\nand give --disk disk-sound.vdi\n"},
        // The refcount of the cluster holding sector 63 says it is free:
        // the next cluster QEMU allocates would be that one.
        {"qcow2 refcount 0 of a cluster in use", "disk.qcow2", "qcow2",
         [](const std::string& path) {
             Qcow2Tables t(ReadWholeFile(path));
             PutBig(path, t.refcountBlock + 2 * (t.firstData / t.cluster), 0, 2);
         },
         [&](const std::string& path) {
             return "disk.qcow2 is a qcow2 image whose tables QEMU's own check finds in error: 2 errors (qemu-img "
                    "check: ERROR cluster " + cluster(path) + " refcount=0 reference=1; ";
         },
         Repair("disk.qcow2")},
        // Guest cluster 1's L2 entry points at guest cluster 0's data.
        {"qcow2 L2 entry on another's cluster", "disk.qcow2", "qcow2",
         [](const std::string& path) {
             std::vector<uint8_t> image = ReadWholeFile(path);
             Qcow2Tables t(image);
             PutBig(path, t.l2 + 8, BigAt(image, t.l2, 8), 8);
         },
         [&](const std::string& path) {
             return "disk.qcow2 is a qcow2 image whose tables QEMU's own check finds in error: 1 error (qemu-img "
                    "check: ERROR cluster " + cluster(path) + " refcount=1 reference=2";
         },
         Repair("disk.qcow2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Image(c.file, c.format);
        const std::string lead = c.lead(path);
        c.patch(path);
        ASSERT_EQ(QemuCheck(c.file), 2) << "qemu-img check finds no error in the sample";
        const std::string before = HostCommand::Slurp(path);
        for (const char* run : {"", " -R", " --dry-run", " --yes"}) {
            HostCommandResult result = host_.Run("--disk " + c.file + run, "c\nyy");
            EXPECT_EQ(result.exitCode, 1) << run;
            EXPECT_EQ(result.out, "") << run << ": the dialogue started";
            EXPECT_EQ(result.err.substr(0, 9 + lead.size()), "tessark: " + lead) << run;
            const std::string tail = Lands + c.help;
            EXPECT_TRUE(result.err.size() > tail.size() && result.err.compare(result.err.size() - tail.size(), tail.size(), tail) == 0)
                << run << ": " << result.err;
        }
        EXPECT_TRUE(HostCommand::Slurp(path) == before) << "the image changed";
        struct stat info;
        EXPECT_NE(stat(host_.Path("BOOTSEC.ORI").c_str(), &info), 0) << "a backup was written";
    }
}

// A cluster whose refcount is 1 and that no table uses: qemu-img check
// says "Leaked cluster" and exits 3; the disk is whole.
TEST_F(HostQemuCheck, LeakedClustersAreNoErrorAndTheInstallGoesAhead)
{
    const std::string path = Image("disk.qcow2", "qcow2");
    std::vector<uint8_t> image = ReadWholeFile(path);
    Qcow2Tables t(image);
    uint64_t spare = (image.size() + t.cluster - 1) / t.cluster;
    image.resize(size_t((spare + 1) * t.cluster), 0);
    WriteWholeFile(path, image);
    PutBig(path, t.refcountBlock + 2 * spare, 1, 2);
    ASSERT_EQ(QemuCheck("disk.qcow2"), 3) << "the sample is not one of leaks only";

    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    std::string after = AsRaw("disk.qcow2");
    Sector installed = Installed(disk_.sectors.at(layout_.osr2Start));
    EXPECT_EQ(after.substr(layout_.osr2Start * 512, 512), std::string(installed.begin(), installed.end()));
    after.replace(layout_.osr2Start * 512, 512, raw_.substr(layout_.osr2Start * 512, 512));
    EXPECT_TRUE(after == raw_) << "more than the partition's boot sector changed";
}

// qemu-img is in the package qemu-nbd is in, and tessark works on the
// image through qemu-nbd without it; the run says what it did not ask.
TEST_F(HostQemuCheck, WithoutQemuImgTheRunSaysSoAndGoesOn)
{
    Image("disk.qcow2", "qcow2");
    ScopedVariable missing("TESSARK_QEMU_IMG", "/nonexistent/qemu-img");
    HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "tessark: qemu-img is not installed (Debian's package qemu-utils): disk.qcow2 is used "
                          "without QEMU's check of its tables\n");
}

// A check that does not come to its end is no clean one. Stand-ins for
// qemu-img do as it does: one that cannot read the image says so on
// standard error and exits 1; one that is killed says nothing.
TEST_F(HostQemuCheck, ACheckThatDoesNotFinishIsNoCleanOne)
{
    struct Case {
        std::string what, script, err;
    };
    const std::vector<Case> cases = {
        {"exit 1", "echo \"qemu-img: Could not open '$5': Could not read L1 table: Input/output error\" >&2; exit 1",
         "tessark: disk.qcow2 is a qcow2 image whose tables QEMU's own check could not go through (qemu-img check: "
         "qemu-img: Could not open './disk.qcow2': Could not read L1 table: Input/output error), and tessark writes "
         "only to an image that check finds sound.\n" + Repair("disk.qcow2")},
        {"killed", "kill -KILL $$",
         "tessark: QEMU's own check of disk.qcow2 did not finish: qemu-img was ended by signal 9\n"},
    };
    Image("disk.qcow2", "qcow2");
    const std::string before = HostCommand::Slurp(host_.Path("disk.qcow2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string standIn = host_.Path("qemu-img");
        std::ofstream(standIn) << "#!/bin/sh\n[ \"$1 $2 $3 $4\" = \"check --output=json -f qcow2\" ] || exit 99\n"
                               << c.script << "\n";
        ASSERT_EQ(chmod(standIn.c_str(), 0755), 0);
        ScopedVariable named("TESSARK_QEMU_IMG", standIn);
        HostCommandResult result = host_.Run("--disk disk.qcow2", "c\nyy");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(HostCommand::Slurp(host_.Path("disk.qcow2")) == before);
}
}  // namespace
