// Sector access on the scripted PC: the BIOS calls each operation makes,
// the drive number, the reset rule and the two values of DiskStatus.
#include <gtest/gtest.h>
#include "bootsector/boot_template.h"
#include "console/console.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "support/scenario.h"

namespace {
struct Call {
    int function, drive, head, cylinder, sector;
    bool ok;
    bool operator==(const Call&) const = default;
};

std::vector<Call> Calls(const Outcome& outcome)
{
    std::vector<Call> calls;
    for (const DiskCall& c : outcome.diskCalls)
        calls.push_back({c.function, c.drive, c.address.head, c.address.cylinder, c.address.sector, c.Ok()});
    return calls;
}

void PrintTo(const Call& c, std::ostream* out)
{
    *out << std::hex << "{" << c.function << "h drive " << c.drive << "h " << c.head << "/" << c.cylinder << "/"
         << c.sector << (c.ok ? " ok}" : " failed}");
}

// One disk of 16 heads and 63 sectors whose sector at LBA 1 cannot be read
// or written, and whose first sector holds a marker.
Scenario OneDisk()
{
    Scenario scenario;
    DiskSpec disk;
    disk.sectors[0].fill(0xA5);
    disk.faults = {FailReadsOf(1), FailWritesOf(1)};
    scenario.disks = {disk};
    return scenario;
}

Outcome RunBody(void (*body)(), Scenario scenario = OneDisk())
{
    Outcome outcome = RunInProcess(scenario, body);
    EXPECT_EQ(outcome.failure, "");
    return outcome;
}

void ShowStatus()
{
    WriteNumber(DiskStatus);
    Write(" ");
}

// From 128 on, 80h + n would wrap to a diskette drive: no drive, no call.
TEST(DiskReady, TestsDriveEightyPlusNWithoutAResetAndNoDriveFrom128On)
{
    Outcome outcome = RunBody([] {
        DiskStatus = 255;   // left alone by the test
        for (uint8_t hardDisk : {0, 1, 2, 7, 127, 128, 255})
            WriteChar(DiskReady(hardDisk) ? 'y' : 'n');
        ShowStatus();
    });
    EXPECT_EQ(outcome.screen, "ynnnnnn255\n");
    std::vector<Call> expected;
    for (int drive : {0x80, 0x81, 0x82, 0x87, 0xFF})
        expected.push_back({0x10, drive, 0, 0, 0, drive == 0x80});
    EXPECT_EQ(Calls(outcome), expected);
}

TEST(ReadSector, ResetsThenReadsOnceAndRecordsTheOutcome)
{
    Outcome outcome = RunBody([] {
        ReadSector(0, 0, 0, 1, BufferA);
        ShowStatus();
        ReadSector(0, 0, 0, 2, BufferB);   // LBA 1 fails
        ShowStatus();
        ReadSector(0, 0, 0, 1, BufferB);   // a success after a failure is 0 again
        ShowStatus();
        WriteChar(BufferA[0] == 0xA5 && BufferA[511] == 0xA5 ? '=' : '!');
    });
    EXPECT_EQ(outcome.screen, "0 255 0 =\n");
    EXPECT_EQ(Calls(outcome), (std::vector<Call>{{0x00, 0x80, 0, 0, 0, true},
                                                 {0x02, 0x80, 0, 0, 1, true},
                                                 {0x00, 0x80, 0, 0, 0, true},
                                                 {0x02, 0x80, 0, 0, 2, false},   // not retried
                                                 {0x00, 0x80, 0, 0, 0, true},
                                                 {0x02, 0x80, 0, 0, 1, true}}));
}

// The head, cylinder and sector bytes reach the BIOS as given, cylinder
// bits 8-9 in the sector byte included; a disk that is not there fails.
TEST(ReadSector, PassesTheChsBytesUnchanged)
{
    Outcome outcome = RunBody([] {
        ReadSector(0, 15, 0xFF, 0xC1, BufferB);   // cylinder 1023: beyond this 64-cylinder disk
        ShowStatus();
        ReadSector(0, 3, 0x05, 0x41, BufferB);    // cylinder 261
        ShowStatus();
        ReadSector(3, 0, 0, 1, BufferB);          // hard disk 3: drive 83h, not there
        ShowStatus();
    });
    EXPECT_EQ(outcome.screen, "255 255 255\n");
    EXPECT_EQ(Calls(outcome), (std::vector<Call>{{0x00, 0x80, 0, 0, 0, true},
                                                 {0x02, 0x80, 15, 0xFF, 0xC1, false},
                                                 {0x00, 0x80, 0, 0, 0, true},
                                                 {0x02, 0x80, 3, 0x05, 0x41, false},
                                                 {0x00, 0x83, 0, 0, 0, false},
                                                 {0x02, 0x83, 0, 0, 1, false}}));
}

TEST(WriteSector, WritesTheTemplateAfterAReset)
{
    Scenario scenario = OneDisk();
    Outcome outcome = RunBody(
        [] {
            WriteSector(0, 1, 0, 1);   // LBA 63
            ShowStatus();
            WriteSector(0, 0, 0, 2);   // LBA 1 fails
            ShowStatus();
        },
        scenario);
    EXPECT_EQ(outcome.screen, "0 255\n");
    EXPECT_EQ(Calls(outcome), (std::vector<Call>{{0x00, 0x80, 0, 0, 0, true},
                                                 {0x03, 0x80, 1, 0, 1, true},
                                                 {0x00, 0x80, 0, 0, 0, true},
                                                 {0x03, 0x80, 0, 0, 2, false}}));
    Sector written;
    std::copy(BootTemplate, BootTemplate + 512, written.begin());
    ASSERT_EQ(outcome.disksAfter.size(), 1u);
    EXPECT_EQ(outcome.disksAfter[0].at(63), written);
    EXPECT_EQ(outcome.disksAfter[0].count(1), 0u);
}

TEST(NoReset, LeavesOutTheResetBeforeReadsAndWrites)
{
    Outcome outcome = RunBody([] {
        RunOptions.noReset = true;
        ReadSector(0, 0, 0, 1, BufferA);
        WriteSector(0, 1, 0, 1);
        ShowStatus();
    });
    EXPECT_EQ(outcome.screen, "0\n");
    EXPECT_EQ(Calls(outcome), (std::vector<Call>{{0x02, 0x80, 0, 0, 1, true}, {0x03, 0x80, 1, 0, 1, true}}));
}
}  // namespace
