// Real boots under QEMU, one per boot case on each of two BIOSes.
#include <gtest/gtest.h>

#include <algorithm>

#include "boot/boot_images.h"
#include "boot/boot_report.h"
#include "support/processes.h"
#include "boot/qemu_boot.h"
#include "layout/boot_sector.h"
#include "support/disk_image.h"

namespace {

class QemuBootTest : public ::testing::TestWithParam<std::tuple<QemuBios, BootCase>> {};

std::string Screen(const QemuBoot& boot)
{
    std::string text;
    for (const std::string& row : boot.screen)
        text += "|" + row + "\n";
    return text;
}

// What the boot showed, for a failure message.
std::string Seen(QemuBios bios, const QemuBoot& boot)
{
    return std::string(Describe(bios)) + " ended: " + Describe(boot.end) + " " + boot.problem +
           "\ndebug console:\n" + boot.debugOutput + "\nscreen:\n" + Screen(boot);
}

TEST_P(QemuBootTest, Boots)
{
    const auto& [bios, bootCase] = GetParam();
    ScratchDirectory directory(std::string("qemu-") + bootCase.name);
    BootImage image = BuildBootImage(bootCase, directory.path());
    // The Bochs BIOS takes a few seconds a boot, either many more on a
    // loaded machine: the limit only ends a boot that never ends.
    QemuBoot boot = BootInQemu(image.path, image.geometry, directory.path(), bios, 120000);
    std::string seen = Seen(bios, boot);

    if (bootCase.outcome == BootOutcome::InvalidSystem) {
        ASSERT_EQ(boot.end, QemuEnd::Message) << seen;
        auto row = std::find(boot.screen.begin(), boot.screen.end(), "Ungueltiges System");
        ASSERT_NE(row, boot.screen.end()) << seen;
        ASSERT_NE(row + 1, boot.screen.end()) << seen;
        EXPECT_EQ(row[1], "Datentraeger wechseln und Taste druecken") << seen;
        EXPECT_TRUE(boot.waitedForKey) << seen;
        EXPECT_TRUE(boot.rebootedAfterKey) << seen;
        EXPECT_EQ(boot.debugOutput.find("file="), std::string::npos) << seen;
        return;
    }

    ASSERT_EQ(boot.end, QemuEnd::Reported) << seen;
    std::map<std::string, std::string> report = ParseReport(boot.debugOutput);
    bool winboot = bootCase.outcome == BootOutcome::StartsWinboot;
    EXPECT_EQ(report["file"], winboot ? "WINBOOT" : "IO") << seen;
    EXPECT_EQ(report["bp"], "7C00");
    EXPECT_EQ(report["ds"], "0000");
    EXPECT_EQ(report["es"], "0000");
    EXPECT_EQ(report["ss"], "0000");
    EXPECT_EQ(report["sp"], "7BF4");
    EXPECT_EQ(report["dl"], Hex(image.installedSector[EbpbDriveNumber], 2)) << "the BPB's drive number";
    EXPECT_EQ(report["stack"].substr(0, 10), "0078,0000,") << "vector address on top";
    EXPECT_EQ(report["data"], Hex(image.firstDataSector, 8));
    EXPECT_EQ(report["vector"], "0000:0522");

    // The table copy is the BIOS's table, the one the pushed old vector
    // points to, with the sectors per track and the head settle time set.
    std::string table = report["old"];
    ASSERT_EQ(table.size(), 22u) << seen;
    table.replace(4 * 2, 2, Hex(image.geometry.sectorsPerTrack & 0xFF, 2));
    table.replace(9 * 2, 2, "0F");
    EXPECT_EQ(report["table"], table);

    // The installed sector is still in place; only the name pointer in
    // memory moved to "IO      SYS" when WINBOOT.SYS was missing.
    std::vector<uint8_t> start(image.installedSector.begin(), image.installedSector.begin() + 64);
    start[62] = winboot ? 0xF1 : 0xD8;
    EXPECT_EQ(report["sector"], Hex(start));
    EXPECT_EQ(report["tails"], "A001,A002,A003,A004") << "the file's 4 sectors in order";
}

INSTANTIATE_TEST_SUITE_P(Cases, QemuBootTest,
                         ::testing::Combine(::testing::Values(QemuBios::SeaBios, QemuBios::Bochs),
                                            ::testing::ValuesIn(BootCases())),
                         [](const ::testing::TestParamInfo<std::tuple<QemuBios, BootCase>>& info) {
                             return std::string(Describe(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
                         });

// A BPB that names the second hard disk: the loader reads from 81h and
// hands 81h on in DL, though the MBR started it with 80h. The first disk's
// WINBOOT.SYS has lost its "MZ", so a loader that read from 80h would stop
// with its message.
class QemuSecondDiskTest : public ::testing::TestWithParam<QemuBios> {};

TEST_P(QemuSecondDiskTest, ReadsFromAndHandsOnTheBpbDrive)
{
    QemuBios bios = GetParam();
    ScratchDirectory directory(std::string("qemu-81h-") + Describe(bios));
    BootImage image = BuildBootImage(FindBootCase("winboot_and_io"), directory.path());
    PatchInstalledSector(image, EbpbDriveNumber, {0x81});
    std::string second = directory / "disk81.img";
    WriteWholeFile(second, ReadWholeFile(image.path));
    uint32_t winboot = image.firstDataSector + (image.winbootCluster - 2u) * image.sectorsPerCluster;
    WriteImageBytes(image.path, uint64_t{winboot} * 512, {0, 0});

    QemuBoot boot = BootInQemu(image.path, image.geometry, directory.path(), bios, 120000, second);
    ASSERT_EQ(boot.end, QemuEnd::Reported) << Seen(bios, boot);
    std::map<std::string, std::string> report = ParseReport(boot.debugOutput);
    EXPECT_EQ(report["file"], "WINBOOT") << Seen(bios, boot);
    EXPECT_EQ(report["dl"], "81") << Seen(bios, boot);
}

INSTANTIATE_TEST_SUITE_P(Bioses, QemuSecondDiskTest, ::testing::Values(QemuBios::SeaBios, QemuBios::Bochs),
                         [](const ::testing::TestParamInfo<QemuBios>& info) { return Describe(info.param); });

}  // namespace
