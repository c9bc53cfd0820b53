// The partition table and the choice under the run options: restore mode,
// -NORESET and -HD:n. The options are set directly on the scripted PC and
// the two steps run from a freshly drawn title box, as the driver and the
// restore prologue leave it; so these cases run in-process only.
#include <gtest/gtest.h>
#include "console/console.h"
#include "dialogue/run_state.h"
#include "disk/partition_choice.h"
#include "disk/partition_table.h"
#include "scenarios/partition_fixtures.h"
#include "support/scenario_table.h"

using namespace partitions;

namespace {
struct Staging {
    bool restore = false, noReset = false, diskOverride = false;
    uint8_t hardDisk = 0;
    uint8_t recordedPartition = 0;   // restore mode: also ChosenPartition on entry
    bool listOnly = false;           // stop after the table and show the slots
};
Staging Staged;   // set before the fork; the child reads its copy

void ShowSlots()
{
    SetColors(7, 0);
    for (const PartitionSlot& slot : PartitionSlots) {
        Write("type ");
        WriteNumber(slot.type);
        Write(" start ");
        WriteNumber(slot.start.head);
        Write("/");
        WriteNumber(slot.start.sector);
        Write("/");
        WriteNumber(slot.start.cylinder);
        Write(" candidate ");
        WriteNumber(slot.candidate);
        Write(" nt ");
        WriteNumber(slot.ntLoader);
        LineEnd();
    }
}

void StagedSteps()
{
    RunOptions.restoreMode = Staged.restore;
    RunOptions.noReset = Staged.noReset;
    RunOptions.diskOverride = Staged.diskOverride;
    RunOptions.hardDisk = Staged.hardDisk;
    RecordedPartition = Staged.recordedPartition;
    if (Staged.restore)
        ChosenPartition = RecordedPartition;
    ShowBanner();
    ListPartitions();
    if (Staged.listOnly) {
        ClearScreen();
        ShowSlots();
        return;
    }
    ChoosePartition();
    SetColors(7, 0);
    Write("\r\nreturned with partition ");
    WriteNumber(ChosenPartition);
}

Outcome RunStaged(const Staging& staging, std::vector<DiskSpec> disks, const std::string& keys)
{
    Staged = staging;
    Scenario scenario;
    scenario.disks = std::move(disks);
    scenario.keys = Keys(keys);
    Outcome outcome = RunInProcess(scenario, StagedSteps);
    EXPECT_EQ(outcome.failure, "");
    return outcome;
}

Staging Restore(uint8_t recordedPartition)
{
    Staging staging;
    staging.restore = true;
    staging.recordedPartition = recordedPartition;
    return staging;
}

// Windows 95 taken over by NT on 0, Windows 95 on 1, an empty slot, FAT32.
DiskSpec RestoreDisk()
{
    return PartitionedDisk({Osr2(100, 0x06, "NTLDR"), Osr2(200), Empty(),
                            Partition{0, 0x0C, Chs(600, 0, 1), PartitionSector("MSWIN4.1")}});
}

const std::string InstallRows =
    "   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.1 │  <- NT4.0 !\n"
    "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ MSWIN4.1 │  <- use\n"
    "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
    "   │     3     │ NO   │ FAT32  │    0 │  600 │    1   │ MSWIN4.1 │  <- FAT32\n";

// Restore mode marks only the partition the saved sector came from.
std::string RestoreRows(int origin)
{
    std::string rows[4] = {
        "   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.1 │",
        "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ MSWIN4.1 │",
        "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │",
        "   │     3     │ NO   │ FAT32  │    0 │  600 │    1   │ MSWIN4.1 │",
    };
    std::string all;
    for (int i = 0; i < 4; ++i)
        all += rows[i] + (i == origin ? "  <- ori\n" : "\n");
    return all;
}

const std::string RestorePrompt = " Please choose partition to restore boot sector to (0..3) -> ";
const std::string WrongLocation =
    "  WARNING:  The partition you selected to restore the boot sector to\n"
    "            is NOT its original location !\n\n\n";
const std::string DataMayBeLost = "  Do you want to proceed (y/N)  Data may be lost !   -> No\n\nNo changes were made. Aborted.";

std::string Picked(int partition, int hardDisk = 0)
{
    return "  You have chosen: PARTITION  " + std::to_string(partition) + "  of HARD DISK  " +
           std::to_string(hardDisk) + "\n\n";
}

TEST(RestoreChoice, WholeScreens)
{
    struct Case {
        const char* name;
        uint8_t recorded;
        std::string keys, below;
    };
    for (const Case& c : std::vector<Case>{
             {"the recorded partition is proposed and taken with Enter", 1, "\rn",
              RestorePrompt + "1\n\n" + Picked(1) + DataMayBeLost},
             // Partition 0 holds the NT loader: no NT warning, and the emphasis still reads "Data may".
             {"another partition draws the wrong-location warning", 1, "0n",
              RestorePrompt + "0\n\n" + Picked(0) + WrongLocation + DataMayBeLost},
             {"a recorded partition of 4: nothing proposed, Enter ignored", 4, "\r1n",
              RestorePrompt + "1\n\n" + Picked(1) + WrongLocation + DataMayBeLost},
             {"a recorded partition of 200 as well", 200, "\r1n",
              RestorePrompt + "1\n\n" + Picked(1) + WrongLocation + DataMayBeLost},
             {"an empty partition is refused", 1, "2",
              RestorePrompt + "2\n\n  ERROR:  An empty partition cannot be used !!\n\nNo changes were made. Aborted."},
             {"a FAT32 partition is refused", 3, "\r",
              RestorePrompt + "3\n\n  ERROR:  A Windows(R)95 FAT32 partition cannot be used !!\n\n"
                              "No changes were made. Aborted."},
         }) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunStaged(Restore(c.recorded), {RestoreDisk()}, c.keys);
        ExpectScreen(outcome, TablePage(RestoreRows(c.recorded)) + c.below);
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST(RestoreChoice, ColoursOfTheMarkThePromptAndTheWarning)
{
    Outcome outcome = RunStaged(Restore(1), {RestoreDisk()}, "0n");
    // The closing line scrolled the page by one row.
    ExpectColours(outcome, {
        {TableRow(1) - 1, " <- ori ", 142, 4},
        {13, " Please choose partition to ", 15, 0},
        {13, "restore ", 12, 0},
        {13, "boot sector to (0..3) -> ", 15, 0},
        {13, "0", 10, 0, 2},
        {17, " WARNING: ", 14, 4},
        {17, " The partition you selected to restore the boot sector to", 12, 0},
        {18, "            is NOT its original location !", 12, 0},
        {21, " Data may be lost ! ", 142, 4},
    });
    EXPECT_EQ(outcome.Attribute(66, TableRow(1) - 1), Colour(7, 0));
}

TEST(RestoreChoice, YesReturnsWithThePickUnderANewTitleBox)
{
    Outcome outcome = RunStaged(Restore(1), {RestoreDisk()}, "\ry");
    EXPECT_NE(outcome.transcript.find(Picked(1) + "  Do you want to proceed (y/N)  Data may be lost !   -> Yes\n\f\n" +
                                      TitleBox() + "returned with partition 1\n"),
              std::string::npos);
}

// What the table leaves for the steps after it.
TEST(PartitionSlots, FilledInBothModes)
{
    Staging install;
    install.listOnly = true;
    Staging restore = Restore(1);
    restore.listOnly = true;
    struct Case {
        const char* name;
        Staging staging;
        std::string slots;
    };
    for (const Case& c : std::vector<Case>{
             {"install", install,
              "type 6 start 0/1/100 candidate 0 nt 1\n"
              "type 6 start 0/1/200 candidate 1 nt 0\n"
              "type 0 start 0/0/0 candidate 0 nt 0\n"
              "type 12 start 0/129/88 candidate 0 nt 0\n"},
             // The NT-loader flags are still worked out; the candidate flags stay clear.
             {"restore", restore,
              "type 6 start 0/1/100 candidate 0 nt 1\n"
              "type 6 start 0/1/200 candidate 0 nt 0\n"
              "type 0 start 0/0/0 candidate 0 nt 0\n"
              "type 12 start 0/129/88 candidate 0 nt 0\n"},
         }) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunStaged(c.staging, {RestoreDisk()}, "");
        EXPECT_EQ(outcome.screen, c.slots);
    }
}

TEST(DiskResets, OneBeforeEachReadUnlessNoReset)
{
    for (bool noReset : {false, true}) {
        SCOPED_TRACE(noReset ? "-NORESET" : "resets");
        Staging staging;
        staging.noReset = noReset;
        Outcome outcome = RunStaged(staging, {RestoreDisk()}, "\x1b");
        EXPECT_EQ(outcome.Count(0x02), 4) << "the master boot record and three partitions";
        EXPECT_EQ(outcome.Count(0x00), noReset ? 0 : 4);
        for (size_t i = 0; i < outcome.diskCalls.size(); ++i)
            if (outcome.diskCalls[i].function == 0x02 && !noReset) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(outcome.diskCalls[i - 1].function, 0x00);
                EXPECT_EQ(outcome.diskCalls[i - 1].drive, outcome.diskCalls[i].drive);
            }
    }
}

// The hint names -HD:n unless -HD:n chose the disk, in either mode; the
// disk in use is the one read and the one named.
TEST(HardDiskInUse, HeadingHintAndDrive)
{
    DiskSpec other = PartitionedDisk({Empty(), Empty(), Empty(), Empty()});
    struct Case {
        const char* name;
        Staging staging;
        bool hint;
    };
    Staging chosen;
    chosen.diskOverride = true;
    chosen.hardDisk = 1;
    Staging recorded = Restore(1);
    recorded.hardDisk = 1;
    for (const Case& c : std::vector<Case>{{"-HD:1", chosen, false}, {"restore, the recorded disk 1", recorded, true}}) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunStaged(c.staging, {other, RestoreDisk()}, "1n");
        std::string page = TablePage(c.staging.restore ? RestoreRows(1) : InstallRows, c.hint, 1);
        EXPECT_EQ(outcome.screen.substr(0, page.size()), page);
        EXPECT_NE(outcome.screen.find(Picked(1, 1)), std::string::npos);
        for (const DiskCall& call : outcome.diskCalls)
            EXPECT_EQ(call.drive, 0x81);
    }
}
}  // namespace
