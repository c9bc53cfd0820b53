// The end of a run whose one write the BIOS reports failed: the sector is
// read back, and the run says whether the disk holds the new sector, still
// the old one, or neither, and how to put the old one back when it can.
#include <algorithm>
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const Sector Original = Disk.Osr2BootSector();

const std::string Done = " New boot sector successfully installed ! All done.\n";
const std::string Failed = " Error writing boot sector: 255  Please contact VORMIK !\n";
const std::string StillNew = " The sector on the disk is the new one, although the BIOS reported an error.\n";
const std::string StillOld = " The sector on the disk is still the old one.\nNo changes were made.\n";
const std::string Neither = " The sector on the disk is now neither the old one nor the new one.\n";
std::string RestoreHint(const std::string& name)
{
    return " Run the program again with -R to put the old sector back from \"" + name + "\".\n";
}
const std::string LastYes = "   Do you want to proceed ? (y/N)   Data on disk may be lost !   -> Yes\n\n";

enum class Mode { Install, InstallWithoutBackup, Restore };

struct Case {
    const char* name;
    Mode mode;
    std::vector<DiskFault> faults;
    std::string ending;            // after the last Yes
    enum { Old, New, Mixed } sector;   // what the partition's first sector holds after
    bool readBack;                 // the sector read after the write
    std::string backupName = "BOOTSEC.ORI";
    unsigned runs = InProcess | DosProgram;
};

// The first half of `first`, the second of `second`: a write broken off half-way.
Sector Mixed(const Sector& first, const Sector& second)
{
    Sector sector = second;
    std::copy(first.begin(), first.begin() + 256, sector.begin());
    return sector;
}

std::vector<ScenarioCase> WriteResultCases()
{
    const uint32_t lba = Disk.osr2Start;
    const auto reachesDisk = FailWritesOf(lba, 0x0C, Moved::Whole);     // as the Bochs BIOS reports it
    const auto reachesDiskCC = FailWritesOf(lba, WriteFault, Moved::Whole);
    const auto brokenOff = FailWritesOf(lba, WriteFault, Moved::FirstHalf);
    const auto untouched = FailWritesOf(lba, WriteFault);
    const auto readBackFails = FailNthRead(4);   // the table's three reads, the partition's, then this one
    // A failed read is not trusted, whatever reached the buffer.
    const auto readBackFailsWithData = FailNthRead(4, BadEcc, Moved::Whole);
    std::vector<ScenarioCase> cases;
    for (const Case& c : std::vector<Case>{
             {"an install whose write succeeds is not read back", Mode::Install, {}, Done, Case::New, false, "", AllRuns},
             {"an install whose reported error reached the disk", Mode::Install, {reachesDisk}, Done + StillNew,
              Case::New, true},
             {"an install whose write failed with CCh and reached the disk", Mode::Install, {reachesDiskCC},
              Done + StillNew, Case::New, true},
             {"an install whose write failed before the disk", Mode::Install, {untouched}, Failed + StillOld, Case::Old,
              true},
             {"an install whose write was broken off", Mode::Install, {brokenOff},
              Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Mixed, true},
             {"an install whose read-back fails", Mode::Install, {untouched, readBackFails},
              Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Old, true},
             {"an install whose read-back fails although the old sector arrived", Mode::Install,
              {untouched, readBackFailsWithData}, Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Old, true},
             {"an install with -N whose write was broken off", Mode::InstallWithoutBackup, {brokenOff},
              Failed + Neither, Case::Mixed, true},
             {"an install with -N whose write failed before the disk", Mode::InstallWithoutBackup, {untouched},
              Failed + StillOld, Case::Old, true},
             {"an install with -N whose reported error reached the disk", Mode::InstallWithoutBackup, {reachesDisk},
              Done + StillNew, Case::New, true},
             {"a restore whose write succeeds is not read back", Mode::Restore, {}, Done, Case::New, false, "", AllRuns},
             {"a restore whose reported error reached the disk", Mode::Restore, {reachesDisk}, Done + StillNew,
              Case::New, true},
             {"a restore whose write failed before the disk", Mode::Restore, {untouched}, Failed + StillOld, Case::Old,
              true},
             {"a restore whose read-back fails although the new sector arrived", Mode::Restore,
              {reachesDisk, readBackFailsWithData}, Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::New, true},
             {"a restore whose write was broken off", Mode::Restore, {brokenOff},
              Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Mixed, true},
             {"a restore whose read-back fails", Mode::Restore, {untouched, readBackFails},
              Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Old, true},
             // The hint names the file as the backup step found it: DOS
             // shows its names in capitals whatever the directory holds.
             {"a restore from bootsec.ori whose write was broken off", Mode::Restore, {brokenOff},
              Failed + Neither + RestoreHint("bootsec.ori"), Case::Mixed, true, "bootsec.ori", InProcess},
             {"a restore from bootsec.ori under DOS whose write was broken off", Mode::Restore, {brokenOff},
              Failed + Neither + RestoreHint("BOOTSEC.ORI"), Case::Mixed, true, "bootsec.ori", DosProgram},
         }) {
        Scenario scenario;
        scenario.name = c.name;
        scenario.keys = Keys("c\ryy");
        scenario.disks = {Disk.Make()};
        scenario.disks[0].faults = c.faults;
        scenario.runs = c.runs;
        Sector old = Original, written = Installed(Original);
        if (c.mode == Mode::InstallWithoutBackup)
            scenario.arguments = {"-N"};
        if (c.mode == Mode::Restore) {
            scenario.arguments = {"-R"};
            old = Installed(Original), written = Original;
            scenario.disks[0].sectors[lba] = old;
            scenario.files[c.backupName.empty() ? "BOOTSEC.ORI" : c.backupName] = BackupFile(Original, 0, 0);
        }
        Sector after = c.sector == Case::Old ? old : c.sector == Case::New ? written : Mixed(written, old);
        cases.push_back({scenario, [c, scenario, old, after, lba](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            size_t at = outcome.screen.rfind(LastYes);
            ASSERT_NE(at, std::string::npos) << outcome.screen;
            EXPECT_EQ(outcome.screen.substr(at + LastYes.size()), c.ending);
            EXPECT_EQ(outcome.disksAfter.at(0).at(lba), after);
            if (c.sector == Case::Mixed) {
                EXPECT_NE(after, old);
                EXPECT_NE(after, c.mode == Mode::Restore ? Original : Installed(Original));
            }
            // BOOTSEC.ORI: saved by the install (the old sector), kept by the restore.
            if (c.mode == Mode::Install)
                EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Original, 0, 0));
            else
                EXPECT_EQ(outcome.filesAfter, scenario.files);
            if (SeesDiskCalls(outcome)) {
                // After the write only its read-back (behind its reset), at the same address.
                auto write = std::find_if(outcome.diskCalls.begin(), outcome.diskCalls.end(),
                                          [](const DiskCall& call) { return call.function == 0x03; });
                ASSERT_NE(write, outcome.diskCalls.end());
                std::vector<DiskCall> after(write + 1, outcome.diskCalls.end());
                after.erase(std::remove_if(after.begin(), after.end(), [](const DiskCall& call) { return call.function == 0x00; }),
                            after.end());
                ASSERT_EQ(after.size(), c.readBack ? 1u : 0u);
                if (c.readBack) {
                    EXPECT_EQ(after[0].function, 0x02);
                    EXPECT_EQ(after[0].drive, write->drive);
                    EXPECT_EQ(after[0].lba, write->lba);
                }
            }
            if (c.readBack && !outcome.cells.empty()) {
                bool done = c.ending.rfind(Done, 0) == 0;
                ExpectColours(outcome, {{RowShowing(outcome, " The sector on the disk is "), " The sector on the disk is ", 12, 0},
                                        done ? ColourCheck{RowShowing(outcome, "All done."), " All done.", 10, 0}
                                             : ColourCheck{RowShowing(outcome, "Please contact"), " Error writing", 12, 0}});
                if (c.ending.find("No changes were made.") != std::string::npos)
                    ExpectColours(outcome, {{RowShowing(outcome, "No changes were made."), "No changes were made.", 7, 0}});
            }
        }});
    }
    return cases;
}
}  // namespace

SCENARIO_TABLE(WriteResult, WriteResultCases);
