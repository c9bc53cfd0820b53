// BOOTSEC.ORI: saving the old sector with its disk and partition bytes, and
// loading it back, with every refusal and every failing file call.
#include <cstring>
#include <gtest/gtest.h>
#include "backup/backup_cases.h"
#include "bootsector/backup_file.h"
#include "console/console.h"
#include "dialogue/run_state.h"
#include "support/scenario_table.h"

namespace {
std::vector<uint8_t> OldSector()
{
    std::vector<uint8_t> sector(512);
    for (size_t i = 0; i < sector.size(); ++i)
        sector[i] = uint8_t(i * 7 + 1);
    return sector;
}

// Saves buffer A as the install sequence does for partition 1 of hard disk 2.
void SaveTheOldSector()
{
    std::vector<uint8_t> sector = OldSector();
    std::memcpy(BufferA, sector.data(), 512);
    RunOptions.hardDisk = 2;
    ChosenPartition = 1;
    SaveBackup();
    SetColors(7, 0);
    Write("[returned]");
}

std::vector<uint8_t> Backup(std::vector<uint8_t> sector, uint8_t disk, uint8_t partition)
{
    sector.push_back(disk);
    sector.push_back(partition);
    return sector;
}

Scenario Saving(std::vector<KeyEvent> keys = {})
{
    Scenario scenario;
    scenario.keys = std::move(keys);
    scenario.fileFaults.freeSpace = std::array<uint16_t, 3>{4, 1000, 512};
    return scenario;
}

const char Saved[] = "\n ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...\n"
                     " ■■■ Boot sector successfully saved. It can now be restored with -R.\n\n[returned]\n";

TEST(SaveBackup, WritesTheSectorTheDiskAndThePartition)
{
    Outcome outcome = RunInProcess(Saving(), SaveTheOldSector);
    EXPECT_EQ(outcome.screen, Saved);
    EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), Backup(OldSector(), 2, 1));
    EXPECT_EQ(outcome.Attribute(1, 1), Colour(10, 0));
}

TEST(SaveBackup, WithMinusNOnlySaysSo)
{
    Outcome outcome = RunInProcess(Saving(), [] {
        RunOptions.backupEnabled = false;
        SaveTheOldSector();
    });
    EXPECT_EQ(outcome.screen, "\n ■■■ Switch -N in effect, old boot sector will NOT be backup up !\n\n[returned]\n");
    EXPECT_EQ(outcome.Attribute(45, 1), Colour(10, 0));
    EXPECT_EQ(outcome.Attribute(46, 1), Colour(12, 0));   // " NOT "
    EXPECT_TRUE(outcome.filesAfter.empty());
}

TEST(SaveBackup, NeedsOneKilobyteOfFreeSpace)
{
    struct Case {
        std::array<uint16_t, 3> dos;
        bool saved;
    };
    for (const Case& c : std::vector<Case>{{{1, 2, 512}, true}, {{1, 1, 1023}, false}, {{0, 0, 512}, false}}) {
        Scenario scenario = Saving();
        scenario.fileFaults.freeSpace = c.dos;
        Outcome outcome = RunInProcess(scenario, SaveTheOldSector);
        EXPECT_EQ(outcome.exitCode, 0);
        if (c.saved) {
            EXPECT_EQ(outcome.screen, Saved);
        } else {
            EXPECT_EQ(outcome.screen,
                      "\n ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...\n\n"
                      " Not enough space to backup boot sector !\n\n"
                      " Program aborted. Rerun with -N to override backup of old boot sector.\n");
            EXPECT_TRUE(outcome.filesAfter.empty());
        }
    }
}

TEST(SaveBackup, AsksBeforeOverwritingAndOnlyNDeclines)
{
    const std::vector<uint8_t> earlier(600, 0xEE);
    struct Case {
        std::vector<KeyEvent> keys;
        bool overwritten;
    };
    for (const Case& c : std::vector<Case>{
             {{Key('n')}, false},
             {{Key('N')}, false},
             {{Key('y')}, true},
             {{Key('\r')}, true},
             {{Key(27)}, true},
             {{ScanKey(0x3B00)}, true},
             // keys typed before the question are discarded first
             {{AtText("Backing up", Key('y')), Key('n')}, false},
         }) {
        Scenario scenario = Saving(c.keys);
        scenario.files["BOOTSEC.ORI"] = earlier;
        Outcome outcome = RunInProcess(scenario, SaveTheOldSector);
        EXPECT_EQ(outcome.exitCode, 0);
        const std::string question = "\n ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...\n"
                                     "  WARNING ! The file \"BOOTSEC.ORI\" already exists ! Overwrite ? (Y/n) -> ";
        if (c.overwritten) {
            EXPECT_EQ(outcome.screen, question + "Yes\n"
                                      " ■■■ Boot sector successfully saved. It can now be restored with -R.\n\n"
                                      "[returned]\n");
            EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), Backup(OldSector(), 2, 1));
        } else {
            EXPECT_EQ(outcome.screen, question + "No\n\n"
                                      " Program aborted. Rerun with -N to override backup of old boot sector.\n");
            EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), earlier);
        }
    }
}

TEST(SaveBackup, ACreateThatFailsIsReportedAsWriteProtection)
{
    const std::string refused = "\n ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...\n\n"
                                " Disk is write protected ! Cannot save boot sector !\n\n"
                                " Programm aborted. Rerun with -N to override backup of old boot sector.\n";
    Scenario protectedDisk = Saving();
    protectedDisk.fileFaults.createError = 150;
    Outcome outcome = RunInProcess(protectedDisk, SaveTheOldSector);
    EXPECT_EQ(outcome.screen, refused);
    EXPECT_EQ(outcome.exitCode, 0);

    // A read-only file counts as missing: no question, and the create fails.
    Scenario readOnly = Saving({Key('y')});
    readOnly.files["BOOTSEC.ORI"] = {1, 2, 3};
    readOnly.readOnlyFiles = {"BOOTSEC.ORI"};
    outcome = RunInProcess(readOnly, SaveTheOldSector);
    EXPECT_EQ(outcome.screen, refused);
    EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), std::vector<uint8_t>({1, 2, 3}));
}

TEST(SaveBackup, FailingWritesEndWithTheRuntimeErrorReport)
{
    struct Case {
        const char* name;
        std::optional<uint32_t> spaceLeft;
        std::map<std::string, uint16_t> callErrors;
        int number;
    };
    for (const Case& c : std::vector<Case>{
             {"the disk fills during the sector", 100, {}, 101},
             {"the disk fills at the partition byte", 513, {}, 101},
             {"a write fails on a critical error", {}, {{"write", 150}}, 150},
             {"the close fails", {}, {{"close", 152}}, 152},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = Saving();
        scenario.fileFaults.spaceLeft = c.spaceLeft;
        scenario.fileFaults.callErrors = c.callErrors;
        ExpectRuntimeError(RunInProcess(scenario, SaveTheOldSector), c.number);
    }
}

// Loads BOOTSEC.ORI and shows what arrived.
void LoadAndReport()
{
    for (uint8_t& byte : BootTemplate)
        byte = 0;
    LoadBackup();
    SetColors(7, 0);
    Write("[");
    WriteNumber(RecordedDisk);
    Write(",");
    WriteNumber(RecordedPartition);
    Write(",");
    WriteNumber(BootTemplate[0]);
    Write(",");
    WriteNumber(BootTemplate[511]);
    Write("]");
}

const char Reading[] = " >  Reading old boot sector from file \"BOOTSEC.ORI\" ...\n\n";

TEST(LoadBackup, TakesTheFirst514Bytes)
{
    for (size_t size : {514, 1024}) {
        Scenario scenario;
        std::vector<uint8_t> file = Backup(OldSector(), 1, 3);
        file.resize(size, 0x99);
        scenario.files["BOOTSEC.ORI"] = file;
        if (size == 1024)
            scenario.readOnlyFiles = {"BOOTSEC.ORI"};   // reading needs no more
        Outcome outcome = RunInProcess(scenario, LoadAndReport);
        EXPECT_EQ(outcome.screen, std::string(Reading) + "[1,3,1,250]\n");
        EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), file) << "the file is only read";
    }
}

TEST(LoadBackup, RefusesAMissingOrShortFile)
{
    const std::string missing = " The boot sector backup file \"BOOTSEC.ORI\" was not found !\n\n Aborted.\n";
    struct Case {
        std::optional<size_t> size;
        bool readOnly;
        std::string screen;
    };
    for (const Case& c : std::vector<Case>{
             {{}, false, missing},
             {0, false, std::string(Reading) + " The boot sector backup file \"BOOTSEC.ORI\" has an incorrect size !\n\n"
                                               "  Current size: 0 bytes  -- expected: 514 bytes\n Aborted.\n"},
             {513, false, std::string(Reading) + " The boot sector backup file \"BOOTSEC.ORI\" has an incorrect size !\n\n"
                                                 "  Current size: 513 bytes  -- expected: 514 bytes\n Aborted.\n"},
         }) {
        Scenario scenario;
        if (c.size)
            scenario.files["BOOTSEC.ORI"] = std::vector<uint8_t>(*c.size, 7);
        if (c.readOnly)
            scenario.readOnlyFiles = {"BOOTSEC.ORI"};
        Outcome outcome = RunInProcess(scenario, LoadAndReport);
        EXPECT_EQ(outcome.screen, c.screen);
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

TEST(LoadBackup, FailingReadsEndWithTheRuntimeErrorReport)
{
    for (const auto& [call, number] : std::vector<std::pair<std::string, int>>{{"read", 161}, {"size", 6}}) {
        SCOPED_TRACE(call);
        Scenario scenario;
        scenario.files["BOOTSEC.ORI"] = Backup(OldSector(), 0, 0);
        scenario.fileFaults.callErrors[call] = uint16_t(number);
        ExpectRuntimeError(RunInProcess(scenario, LoadAndReport), number);
    }
}
}  // namespace
