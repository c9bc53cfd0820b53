// TESSARK.COM in the PC emulator with the power failing before each BIOS
// disk call and each DOS call of an install over an earlier backup. DOS has
// no rename over a file, so between its delete and its rename the complete
// new backup waits alone in BOOTSEC.$$$; at every other moment BOOTSEC.ORI
// is the earlier backup or the complete new one, and the disk holds its
// old sector or exactly the new one, never before its backup is in place.
// Then DOS's critical errors on the backup file, with and without Fail
// allowed, and a write-behind disk cache that keeps what it is given.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include "harness/dos_machine.h"
#include "backup/backup_cases.h"
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const std::vector<uint8_t> Earlier = BackupFile(Disk.Osr2BootSector(), 3, 2);
const std::vector<uint8_t> Saved = BackupFile(Disk.Osr2BootSector(), 0, 0);

TEST(DosBackup, APowerFailureLeavesOneCompleteBackup)
{
    Scenario scenario;
    scenario.keys = Keys("c\ryyy");
    scenario.disks = {Disk.Make()};
    scenario.files["BOOTSEC.ORI"] = Earlier;
    MachineRun whole = RunComProgram(TESSARK_COM, scenario);
    ASSERT_EQ(whole.outcome.failure, "");
    ASSERT_EQ(whole.outcome.exitCode, 0);

    std::map<uint32_t, Sector> installed = scenario.disks[0].sectors;
    installed[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    int earlier = 0, saved = 0, onlyTemporary = 0, newSectors = 0;
    for (size_t n = 0; n < whole.services.size(); ++n) {
        uint8_t vector = whole.services[n].vector;
        if (vector != 0x13 && vector != 0x21)
            continue;
        SCOPED_TRACE("powered off before call " + std::to_string(n) + ": int " + std::to_string(vector) +
                     "h AH=" + std::to_string(whole.services[n].function));
        MachineOptions options;
        options.powerOffAtService = n;
        Outcome outcome = RunComProgram(TESSARK_COM, scenario, options).outcome;
        ASSERT_EQ(outcome.failure, "powered off before service call " + std::to_string(n));

        std::map<std::string, std::vector<uint8_t>> files = outcome.filesAfter;
        bool hasBackup = files.count("BOOTSEC.ORI") > 0;
        std::vector<uint8_t> backup = hasBackup ? files.at("BOOTSEC.ORI") : std::vector<uint8_t>{};
        files.erase("BOOTSEC.ORI");
        bool hasTemporary = files.count("BOOTSEC.$$$") > 0;
        std::vector<uint8_t> temporary = hasTemporary ? files.at("BOOTSEC.$$$") : std::vector<uint8_t>{};
        files.erase("BOOTSEC.$$$");
        EXPECT_TRUE(files.empty()) << "other files were written";

        if (hasBackup) {
            EXPECT_TRUE(backup == Earlier || backup == Saved);
        } else {
            EXPECT_EQ(temporary, Saved) << "neither BOOTSEC.ORI nor a complete BOOTSEC.$$$";
        }
        bool unchanged = outcome.disksAfter.at(0) == scenario.disks[0].sectors;
        EXPECT_TRUE(unchanged || outcome.disksAfter.at(0) == installed);
        if (!unchanged) {
            EXPECT_EQ(backup, Saved) << "the sector was written before its backup was in place";
        }
        earlier += hasBackup && backup == Earlier;
        saved += hasBackup && backup == Saved;
        onlyTemporary += !hasBackup;
        newSectors += !unchanged;
    }
    // The power failed on both sides of the delete, the rename and the
    // disk's write; only the moment between the delete and the rename
    // finds BOOTSEC.ORI gone.
    EXPECT_GT(earlier, 0);
    EXPECT_GT(saved, 0);
    EXPECT_EQ(onlyTemporary, 1);
    EXPECT_GT(newSectors, 0);
}

// A critical error at each call on the backup file, the install's and the
// restore's. Where DOS allows Fail, the call fails as the program expects;
// where it does not, the program ends itself with the report for 150 + the
// code, its vectors put back (the emulator fails a run that leaves one),
// the old backup untouched and the disk not written.
TEST(DosCriticalErrors, OnTheBackupFileWithAndWithoutFail)
{
    const std::string refusedCreate = "\n Disk is write protected ! Cannot save boot sector !\n\n"
                                      " Programm aborted. Rerun with -N to override backup of old boot sector.\n";
    const std::string notFound = " The boot sector backup file \"BOOTSEC.ORI\" was not found !\n\n Aborted.\n";
    const uint8_t noFail = AllowRetry | AllowIgnore;
    using Files = std::map<std::string, std::vector<uint8_t>>;
    struct Case {
        const char* name;
        bool restore;
        const char* call;
        uint8_t code, allowed;
        int exitCode;                  // 150 + code: the run-time error report
        std::string screenEnd;         // for exit code 0
        Files files;
        bool earlier = true;           // over an earlier backup
    };
    const Files earlierOnly = {{"BOOTSEC.ORI", Earlier}};
    const Files emptyTemporary = {{"BOOTSEC.ORI", Earlier}, {"BOOTSEC.$$$", {}}};
    const Files onlyTemporary = {{"BOOTSEC.$$$", Saved}};
    for (const Case& c : std::vector<Case>{
             {"create, write-protected, Fail allowed", false, "create", 0x00, AllowAll, 0, refusedCreate, earlierOnly},
             {"create, write-protected, no Fail", false, "create", 0x00, noFail, 150, "", earlierOnly},
             {"write, write fault, Fail allowed", false, "write", 0x0A, AllowAll, 160, "", earlierOnly},
             // ended inside the first write: the new file stays, empty
             {"write, write fault, no Fail", false, "write", 0x0A, noFail, 160, "", emptyTemporary},
             {"close, general failure, Fail allowed", false, "close", 0x0C, AllowAll, 162, "", earlierOnly},
             // the first close is the earlier backup's, which the check for it opened
             {"close, general failure, nothing allowed", false, "close", 0x0C, 0, 162, "", earlierOnly},
             {"close of a first backup, no Fail", false, "close", 0x0C, noFail, 162, "", {{"BOOTSEC.$$$", Saved}},
              false},
             // after the delete of the earlier backup: the new one waits
             {"rename, invalid disk change, Fail allowed", false, "rename", 0x0F, AllowAll, 165, "", onlyTemporary},
             {"rename, invalid disk change, no Fail", false, "rename", 0x0F, noFail, 165, "", onlyTemporary},
             {"restore: open, not ready, Fail allowed", true, "open", 0x02, AllowAll, 0, notFound, earlierOnly},
             {"restore: open, not ready, no Fail", true, "open", 0x02, noFail, 152, "", earlierOnly},
             {"restore: read, read fault, Fail allowed", true, "read", 0x0B, AllowAll, 161, "", earlierOnly},
             {"restore: read, sharing violation, no Fail", true, "read", 0x0D, noFail, 163, "", earlierOnly},
             {"restore: read, lock violation, nothing allowed", true, "read", 0x0E, 0, 164, "", earlierOnly},
         }) {
        SCOPED_TRACE(c.name);
        Scenario scenario = InstallOverEarlierBackup();
        if (!c.earlier) {
            scenario.files.clear();
            scenario.keys = Keys("c\ryy");
        }
        if (c.restore) {
            scenario.arguments = {"-R"};
            scenario.keys = Keys("c\ryy");
        }
        uint16_t error = uint16_t(150 + c.code);
        if (std::string(c.call) == "create")
            scenario.fileFaults.createError = error;
        else
            scenario.fileFaults.callErrors[c.call] = error;
        scenario.fileFaults.criticalAllowed = c.allowed;
        MachineRun run = RunComProgram(TESSARK_COM, scenario);
        ASSERT_EQ(run.outcome.failure, "");   // no vector left pointing into the program
        SCOPED_TRACE("transcript:\n" + run.outcome.transcript + run.outcome.standardOutput);
        EXPECT_FALSE(run.aborted);
        EXPECT_GE(run.criticalErrors, 1);
        if (c.exitCode == 0) {
            EXPECT_EQ(run.outcome.exitCode, 0);
            const std::string& screen = run.outcome.screen;
            EXPECT_EQ(screen.substr(screen.size() - std::min(screen.size(), c.screenEnd.size())), c.screenEnd);
            EXPECT_EQ(run.outcome.standardOutput, "");
        } else {
            ExpectRuntimeError(run.outcome, c.exitCode);
            EXPECT_EQ(run.outcome.standardOutput.substr(21, 5), "1000:") << "the program's code segment";
        }
        EXPECT_EQ(run.outcome.filesAfter, c.files);
        EXPECT_EQ(run.outcome.disksAfter.at(0), scenario.disks[0].sectors) << "the disk was written";
    }
}

// With a write-behind cache, what the program has written is on the disk
// when it says so: the new sector while "All done." shows (a user may
// switch off then), the backup once it is closed. What the cache still
// holds is lost when the power fails.
TEST(DosDiskCache, TheNewSectorIsOnTheDiskWhenAllDoneShows)
{
    Scenario scenario;
    scenario.keys = Keys("c\ryy");
    scenario.disks = {Disk.Make()};
    MachineOptions options;
    options.writeBehindCache = true;
    options.powerOffAtText = "All done.";
    MachineRun run = RunComProgram(TESSARK_COM, scenario, options);
    EXPECT_EQ(run.outcome.failure.rfind("powered off with \"All done.\" on the screen", 0), 0u) << run.outcome.failure;
    EXPECT_NE(run.outcome.screen.find(" New boot sector successfully installed ! All done."), std::string::npos);
    std::map<uint32_t, Sector> installed = scenario.disks[0].sectors;
    installed[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    EXPECT_TRUE(run.outcome.disksAfter.at(0) == installed) << "the new sector is not on the disk";
    EXPECT_EQ(run.outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", Saved}}));

    // Right after the sector write: DOS's buffers, then the cache's.
    size_t write = 0;
    while (write < run.services.size() && run.services[write] != ServiceCall{0x13, 0x03})
        ++write;
    ASSERT_LT(write + 3, run.services.size());
    EXPECT_EQ(std::vector<ServiceCall>(run.services.begin() + long(write) + 1, run.services.begin() + long(write) + 4),
              (std::vector<ServiceCall>{{0x21, 0x0D}, {0x2F, 0x4A}, {0x2F, 0x4A}}));
    EXPECT_EQ(run.cacheFlushes, run.cacheChecks);
}

TEST(DosDiskCache, TheBackupIsOnTheDiskOnceClosed)
{
    Scenario scenario = InstallOverEarlierBackup();
    MachineOptions options;
    options.writeBehindCache = true;
    MachineRun whole = RunComProgram(TESSARK_COM, scenario, options);
    ASSERT_EQ(whole.outcome.failure, "");
    EXPECT_EQ(whole.outcome.exitCode, 0);
    EXPECT_EQ(whole.outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", Saved}}));

    // The first call after the new file's close and whatever follows it to
    // write the buffers: the power fails there.
    size_t call = 0;
    while (call < whole.services.size() && whole.services[call] != ServiceCall{0x21, 0x40})
        ++call;
    while (call < whole.services.size() && whole.services[call] != ServiceCall{0x21, 0x3E})
        ++call;
    ++call;
    while (call < whole.services.size() &&
           (whole.services[call] == ServiceCall{0x21, 0x0D} || whole.services[call] == ServiceCall{0x2F, 0x4A}))
        ++call;
    ASSERT_LT(call, whole.services.size());
    options.powerOffAtService = call;
    Outcome cut = RunComProgram(TESSARK_COM, scenario, options).outcome;
    EXPECT_EQ(cut.failure, "powered off before service call " + std::to_string(call));
    EXPECT_EQ(cut.filesAfter,
              (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", Earlier}, {"BOOTSEC.$$$", Saved}}))
        << "the closed backup is not on the disk";
    EXPECT_EQ(cut.disksAfter.at(0), scenario.disks[0].sectors);
}

// The rename too is on the disk when "successfully saved" shows: a user who
// declines the last question and switches off finds BOOTSEC.ORI, not only
// BOOTSEC.$$$ (or the earlier backup beside it). Right after the rename:
// DOS's buffers, then the cache's.
TEST(DosDiskCache, TheBackupIsOnTheDiskUnderItsNameWhenSavedShows)
{
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier backup" : "the first backup");
        Scenario scenario = InstallOverEarlierBackup();
        if (!earlier) {
            scenario.files.clear();
            scenario.keys = Keys("c\ryy");
        }
        MachineOptions options;
        options.writeBehindCache = true;
        options.powerOffAtText = "Boot sector successfully saved";
        MachineRun run = RunComProgram(TESSARK_COM, scenario, options);
        EXPECT_EQ(run.outcome.failure.rfind("powered off with \"Boot sector successfully saved\" on the screen", 0), 0u)
            << run.outcome.failure;
        EXPECT_EQ(run.outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", Saved}}))
            << "the renamed backup is not on the disk";
        EXPECT_EQ(run.outcome.disksAfter.at(0), scenario.disks[0].sectors);

        size_t rename = 0;
        while (rename < run.services.size() && run.services[rename] != ServiceCall{0x21, 0x56})
            ++rename;
        auto at = [&run](size_t n) { return run.services.begin() + long(std::min(n, run.services.size())); };
        EXPECT_EQ(std::vector<ServiceCall>(at(rename + 1), at(rename + 4)),
                  (std::vector<ServiceCall>{{0x21, 0x0D}, {0x2F, 0x4A}, {0x2F, 0x4A}}));
    }
}

// Without a cache the installation check goes unanswered and nothing asks
// for a flush; the install is the same. The program's own exit leaves
// nothing to its terminate address: the exit is its last call.
TEST(DosDiskCache, WithoutOneNoFlushIsAsked)
{
    Scenario scenario = InstallOverEarlierBackup();
    MachineRun run = RunComProgram(TESSARK_COM, scenario);
    ASSERT_EQ(run.outcome.failure, "");
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_NE(run.outcome.screen.find(" New boot sector successfully installed ! All done."), std::string::npos);
    EXPECT_GE(run.cacheChecks, 2) << "after the backup's close and after the sector write";
    EXPECT_EQ(run.cacheFlushes, 0);
    EXPECT_EQ(run.services.back(), (ServiceCall{0x21, 0x4C}));
    EXPECT_EQ(run.outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", Saved}}));
}
}  // namespace
