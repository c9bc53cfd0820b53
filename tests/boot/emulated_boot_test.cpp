// The installed sector on the emulated PC: every boot case read by read,
// and the failures a real BIOS does not produce on demand.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include "boot/boot_images.h"
#include "boot/emulated_pc.h"
#include "layout/boot_sector.h"
#include "support/disk_image.h"
#include "support/processes.h"

namespace {

const char InvalidSystemText[] = "\r\nUngueltiges System \r\nDatentraeger wechseln und Taste druecken\r\n";
const char IoErrorText[] = "\r\nE/A-Fehler    \r\nDatentraeger wechseln und Taste druecken\r\n";

std::string Calls(const EmulatedBoot& boot)
{
    std::string text;
    for (const DiskCall& call : boot.diskCalls)
        text += "  function " + std::to_string(call.function) + " drive " + std::to_string(call.drive) +
                " sector " + std::to_string(call.lba) + " to " + std::to_string(call.buffer) +
                (call.Ok() ? "\n" : " failed\n");
    return std::string(Describe(boot.end)) + " " + boot.fault + "\nscreen: " + boot.teletype + "\nint 13h:\n" + text;
}

// The state the loader hands over at 0070:0200.
void ExpectHandOff(const EmulatedBoot& boot, const BootImage& image)
{
    ASSERT_EQ(boot.end, EmulatedEnd::HandedOff) << Calls(boot);
    EXPECT_EQ(boot.cs, 0x0070) << "a far jump to 0070:0200, not 0000:0900";
    EXPECT_EQ(boot.bp, 0x7C00);
    EXPECT_EQ(boot.ds, 0);
    EXPECT_EQ(boot.es, 0);
    EXPECT_EQ(boot.ss, 0);
    EXPECT_EQ(boot.sp, 0x7BF4);
    EXPECT_EQ(unsigned{boot.dl}, unsigned{image.installedSector[EbpbDriveNumber]}) << "the BPB's drive number, whatever the BIOS passed";
    EXPECT_EQ(std::vector<uint16_t>(boot.stack, boot.stack + 4),
              (std::vector<uint16_t>{0x0078, 0x0000, BiosTableOffset, BiosTableSegment}));
    EXPECT_EQ(boot.vectorSegment, 0);
    EXPECT_EQ(boot.vectorOffset, 0x0522);
    std::vector<uint8_t> table(BiosDisketteTable, BiosDisketteTable + 11);
    table[4] = image.installedSector[0x18];
    table[9] = 15;
    EXPECT_EQ(std::vector<uint8_t>(boot.tableCopy, boot.tableCopy + 11), table);
    EXPECT_EQ(boot.firstDataSector, image.firstDataSector);
    EXPECT_EQ(boot.teletype, "");
}

// The message, the key wait, the old vector back, then the bootstrap.
void ExpectMessage(const EmulatedBoot& boot, const char* text)
{
    ASSERT_EQ(boot.end, EmulatedEnd::Bootstrap) << Calls(boot);
    EXPECT_EQ(boot.teletype, text);
    EXPECT_TRUE(boot.teletypeAsAgreed) << "page 0, colour 7";
    EXPECT_EQ(boot.keyWaits, 1u);
    EXPECT_EQ(boot.vectorSegment, BiosTableSegment);
    EXPECT_EQ(boot.vectorOffset, BiosTableOffset);
}

class EmulatedBootTest : public ::testing::TestWithParam<BootCase> {};

// Each search reads the root from its first sector up to the one holding the
// name or the end, one sector per call; the load reads the file's 4 sectors.
TEST_P(EmulatedBootTest, ReadsWhatTheCaseNeedsAndNoMore)
{
    const BootCase& bootCase = GetParam();
    ScratchDirectory directory(std::string("emulated-") + bootCase.name);
    BootImage image = BuildBootImage(bootCase, directory.path());
    EmulatedBoot boot = BootEmulated(image.installedSector, image.path, image.geometry);

    std::vector<std::pair<uint32_t, uint32_t>> expected;   // sector, buffer
    for (unsigned i = 0; i < bootCase.winbootDirectoryReads; ++i)
        expected.push_back({image.rootStart + i, 0x700});
    for (unsigned i = 0; i < bootCase.ioDirectoryReads; ++i)
        expected.push_back({image.rootStart + i, 0x700});
    if (bootCase.loads != Loads::Nothing) {
        uint16_t cluster = bootCase.loads == Loads::Winboot ? image.winbootCluster : image.ioCluster;
        uint32_t first = image.firstDataSector + (cluster - 2u) * image.sectorsPerCluster;
        for (uint32_t i = 0; i < 4; ++i)
            expected.push_back({first + i, 0x700 + 512 * i});
    }
    std::vector<std::pair<uint32_t, uint32_t>> actual;
    for (const DiskCall& call : boot.diskCalls) {
        EXPECT_EQ(call.function, 0x02) << Calls(boot);
        EXPECT_EQ(call.drive, 0x80);
        EXPECT_EQ(call.count, 1);
        actual.push_back({call.lba, call.buffer});
    }
    EXPECT_EQ(actual, expected) << Calls(boot);

    if (bootCase.outcome == BootOutcome::InvalidSystem)
        ExpectMessage(boot, InvalidSystemText);
    else
        ExpectHandOff(boot, image);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmulatedBootTest, ::testing::ValuesIn(BootCases()),
                         [](const ::testing::TestParamInfo<BootCase>& info) { return info.param.name; });

struct Patch {
    unsigned offset;
    std::vector<uint8_t> bytes;
};

struct FaultCase {
    const char* name;
    std::vector<Patch> bpb;         // changes to the installed sector
    EmulatedFaults faults;
    const char* message;            // nullptr: hands off to WINBOOT.SYS
    std::vector<uint8_t> functions; // int 13h functions called, in order
    uint8_t resetDrive;             // DL of a reset call
    uint8_t readDrive;              // DL of the read calls
};

// On the image of "winboot_and_io": one directory read, then 4 file reads.
const FaultCase FaultCases[] = {
    {"read_fails_in_the_search", {}, {0x80, {FailNthRead(0, SectorNotFound)}}, IoErrorText, {2}, 0, 0x80},
    {"read_fails_in_the_load", {}, {0x80, {FailNthRead(2, SectorNotFound)}}, IoErrorText, {2, 2, 2}, 0, 0x80},
    // Carry set is a failure whatever reached the buffer.
    {"read_fails_with_its_data_in_the_load", {}, {0x80, {FailNthRead(2, BadEcc, Moved::Whole)}}, IoErrorText,
     {2, 2, 2}, 0, 0x80},
    {"diskette_is_reset_with_the_bios_drive", {{0x24, {0x00}}}, {0x01, {}}, nullptr,
     {0, 2, 2, 2, 2, 2}, 0x01, 0x00},
    {"second_hard_disk_in_the_bpb", {{0x24, {0x81}}}, {0x80, {}}, nullptr, {2, 2, 2, 2, 2}, 0, 0x81},
    {"diskette_reset_fails", {{0x24, {0x00}}}, {0x00, {FailEveryReset()}}, IoErrorText, {0}, 0x00, 0},
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

class EmulatedFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EmulatedFaultTest, Boots)
{
    const FaultCase& fault = GetParam();
    ScratchDirectory directory(std::string("fault-") + fault.name);
    BootImage image = BuildBootImage(FindBootCase("winboot_and_io"), directory.path());
    for (const Patch& patch : fault.bpb)
        PatchInstalledSector(image, patch.offset, patch.bytes);
    EmulatedBoot boot = BootEmulated(image.installedSector, image.path, image.geometry, fault.faults);

    std::vector<uint8_t> functions;
    for (const DiskCall& call : boot.diskCalls) {
        functions.push_back(call.function);
        EXPECT_EQ(call.drive, call.function == 0 ? fault.resetDrive : fault.readDrive) << Calls(boot);
    }
    EXPECT_EQ(functions, fault.functions) << Calls(boot);
    if (fault.message)
        ExpectMessage(boot, fault.message);
    else
        ExpectHandOff(boot, image);
}

// Cylinders past 65535 lose their high bits instead of faulting the
// division; here the address then lies off the disk.
TEST(EmulatedFault, CylinderPast65535KeepsItsLow10Bits)
{
    ScratchDirectory directory("fault-cylinder");
    BootImage image = BuildBootImage(FindBootCase("winboot_and_io"), directory.path());
    uint32_t hidden = 0x00011170;   // with 1 head and 1 sector per track: cylinder = sector number
    PatchInstalledSector(image, 0x18, {1, 0});
    PatchInstalledSector(image, 0x1A, {1, 0});
    PatchInstalledSector(image, 0x1C, {0x70, 0x11, 0x01, 0x00});
    EmulatedBoot boot = BootEmulated(image.installedSector, image.path, image.geometry);

    ASSERT_EQ(boot.diskCalls.size(), 1u) << Calls(boot);
    uint32_t rootStart = image.rootStart - image.partitionStart + hidden;
    EXPECT_EQ(boot.diskCalls[0].Cylinder(), rootStart & 0x3FF);
    EXPECT_EQ(boot.diskCalls[0].Head(), 0);
    EXPECT_EQ(boot.diskCalls[0].Sector(), 1);
    EXPECT_EQ(unsigned{boot.diskCalls[0].status}, unsigned{SectorNotFound}) << "as a BIOS fails an address off the disk";
    ExpectMessage(boot, IoErrorText);
}

// An image that ends before the root directory: its sectors are not on the
// disk, and the BIOS fails their read as it fails any sector it cannot find.
TEST(EmulatedFault, ASectorPastTheImagesEndFailsToRead)
{
    ScratchDirectory directory("fault-short-image");
    BootImage image = BuildBootImage(FindBootCase("winboot_and_io"), directory.path());
    ASSERT_EQ(truncate(image.path.c_str(), off_t{image.rootStart} * 512), 0);
    EmulatedBoot boot = BootEmulated(image.installedSector, image.path, image.geometry);

    ASSERT_EQ(boot.diskCalls.size(), 1u) << Calls(boot);
    EXPECT_EQ(boot.diskCalls[0].lba, image.rootStart);
    EXPECT_EQ(unsigned{boot.diskCalls[0].status}, unsigned{SectorNotFound});
    ExpectMessage(boot, IoErrorText);
}

INSTANTIATE_TEST_SUITE_P(Faults, EmulatedFaultTest, ::testing::ValuesIn(FaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });


// The root directory's start and the first data sector in 32-bit arithmetic,
// with values that carry out of 16 bits at each step. The disk reads zeros
// there, so both searches end at once.
struct Arithmetic {
    const char* name;
    uint32_t hidden;
    uint16_t reserved;
    uint8_t fats;
    uint16_t sectorsPerFat;
    uint16_t rootEntries;
};

const Arithmetic ArithmeticCases[] = {
    {"fat_area_carries_into_hidden_sectors", 0x0000FFF0, 1, 2, 0x0020, 512},
    {"reserved_sectors_carry", 0x0001FFC0, 0x0030, 2, 0x0010, 512},
    {"root_length_carries", 0x0002FF00, 0x0010, 2, 0x0070, 512},
    {"fat_area_above_16_bits", 63, 1, 2, 0xC000, 512},
    {"root_bytes_above_16_bits", 63, 1, 2, 0x0100, 0xFFF1},
    {"root_length_rounds_up", 63, 1, 2, 0x0100, 24},
};

void PrintTo(const Arithmetic& arithmetic, std::ostream* out)
{
    *out << arithmetic.name;
}

class EmulatedArithmeticTest : public ::testing::TestWithParam<Arithmetic> {};

TEST_P(EmulatedArithmeticTest, FindsTheRootAndTheFirstDataSector)
{
    const Arithmetic& a = GetParam();
    uint64_t rootStart = a.hidden + a.reserved + uint64_t{a.fats} * a.sectorsPerFat;
    uint64_t rootSectors = (uint64_t{a.rootEntries} * 32 + 511) / 512;

    ScratchDirectory directory(std::string("arithmetic-") + a.name);
    std::string disk = directory / "empty.img";
    DiskGeometry geometry{1024, 64, 63};   // the template's
    WriteDiskImage(disk, geometry.Bytes());
    std::vector<uint8_t> sector = ReadTemplate();
    auto put = [&](unsigned at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            sector[at + i] = static_cast<uint8_t>(value >> 8 * i);
    };
    put(0x0E, a.reserved, 2);
    put(0x10, a.fats, 1);
    put(0x11, a.rootEntries, 2);
    put(0x16, a.sectorsPerFat, 2);
    put(0x1C, a.hidden, 4);
    EmulatedBoot boot = BootEmulated(sector, disk, geometry);

    ASSERT_EQ(boot.diskCalls.size(), 2u) << Calls(boot);
    EXPECT_EQ(boot.diskCalls[0].lba, rootStart);
    EXPECT_EQ(boot.diskCalls[1].lba, rootStart);
    EXPECT_EQ(boot.firstDataSector, rootStart + rootSectors);
    ExpectMessage(boot, InvalidSystemText);
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, EmulatedArithmeticTest, ::testing::ValuesIn(ArithmeticCases),
                         [](const ::testing::TestParamInfo<Arithmetic>& info) { return info.param.name; });

}  // namespace
