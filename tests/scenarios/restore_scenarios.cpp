// Restore runs end to end: BOOTSEC.ORI loaded, the recorded location shown,
// the disk settled, and the saved sector written back unchanged.
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const Sector OldSector = Disk.Osr2BootSector();

const std::string Prologue = R"(
                     ■■■ Restoring old boot sector ■■■

 >  Reading old boot sector from file "BOOTSEC.ORI" ...

 >  The original location of this sector was:

                         PARTITION  0  of HARD DISK  0

    (will be marked with  <- ori  in the partition table on the next page)

)";

const std::string PressC = R"(

 Press <C> to continue to the next step, any other key to exit.

 -> )";

const std::string Tail = "\n                     ■■■ Restoring old boot sector ■■■\n\n"
                         "\n  ATTENTION:   The program will now modify the boot sector of\n"
                         "               PARTITION  0   of  HARD DISK  0\n\n"
                         "   Do you want to proceed ? (y/N)   Data on disk may be lost !   -> Yes\n\n"
                         " New boot sector successfully installed ! All done.\n";

// The disk after an install, with its backup beside the program.
Scenario RestoreScenario(std::string name, std::string keys, std::vector<std::string> arguments = {"-R"})
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.keys = Keys(keys);
    scenario.arguments = std::move(arguments);
    scenario.disks = {Disk.Make()};
    scenario.disks[0].sectors[Disk.osr2Start] = Installed(OldSector);
    scenario.files["BOOTSEC.ORI"] = BackupFile(OldSector, 0, 0);
    return scenario;
}

// The text after the title box of the given page (from 0).
std::string PageAfterTitleBox(const Outcome& outcome, int page)
{
    size_t at = 0;
    for (int p = 0; p < page && at != std::string::npos; ++p)
        at = outcome.transcript.find("\f\n", at + 1);
    if (at == std::string::npos)
        return "";
    size_t end = outcome.transcript.find("\f\n", at + 1);
    std::string text = outcome.transcript.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t box = text.find("┘\n");
    return box == std::string::npos ? text : text.substr(box + std::string("┘\n").size());
}

void ExpectRestored(const Scenario& scenario, const Outcome& outcome, size_t disk)
{
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.disksAfter.at(disk).at(Disk.osr2Start), OldSector);
    EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), scenario.files.at("BOOTSEC.ORI"));
}

Check EndsUnchanged(Scenario scenario, std::string last)
{
    return [scenario, last](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - std::min(last.size(), outcome.screen.size())), last);
        ExpectDisksUnchanged(scenario, outcome);
        EXPECT_EQ(outcome.filesAfter, scenario.files);
    };
}

std::vector<ScenarioCase> RestoreCases()
{
    std::vector<ScenarioCase> cases;

    Scenario typical = RestoreScenario("a typical restore", "c\ryy");
    cases.push_back({typical, [typical](const Outcome& outcome) {
        EXPECT_EQ(PageAfterTitleBox(outcome, 1), Prologue + PressC.substr(0, PressC.size() - 1) + "\n");
        EXPECT_EQ(PageAfterTitleBox(outcome, 3), Tail);
        EXPECT_EQ(outcome.transcript.find("INSTRUCTIONS"), std::string::npos);
        ExpectRestored(typical, outcome, 0);
    }});

    Scenario lowerCase = RestoreScenario("lower-case c continues", "c\ryy", {"-r"});
    cases.push_back({lowerCase, [lowerCase](const Outcome& outcome) { ExpectRestored(lowerCase, outcome, 0); }});

    Scenario fromDisk1 = RestoreScenario("a backup from hard disk 1 goes back to disk 1", "c\ryy");
    fromDisk1.disks.insert(fromDisk1.disks.begin(), Disk.Make());
    fromDisk1.files["BOOTSEC.ORI"] = BackupFile(OldSector, 1, 0);
    cases.push_back({fromDisk1, [fromDisk1](const Outcome& outcome) {
        ExpectRestored(fromDisk1, outcome, 1);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), OldSector) << "disk 0 was never installed";
        EXPECT_EQ(outcome.transcript.find("override"), std::string::npos);
        EXPECT_NE(outcome.transcript.find("Partition table of hard disk [ 1 ]"), std::string::npos);
    }});

    Scenario override = RestoreScenario("-HD:1 overrides the recorded disk", "c\ryy", {"-R", "-HD:1"});
    override.disks.push_back(override.disks[0]);
    cases.push_back({override, [override](const Outcome& outcome) {
        ExpectRestored(override, outcome, 1);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(OldSector));
        EXPECT_NE(outcome.transcript.find(
                      "\n >  Hard disk override with -HD:n in effect. Using hard disk 1 instead.\n\n\n Press <C>"),
                  std::string::npos);
        EXPECT_EQ(outcome.transcript.find("is NOT its original location"), std::string::npos);
    }});

    Scenario sameDisk = RestoreScenario("-HD:0 for a backup of disk 0 shows no notice", "c\ryy", {"-R", "-HD:0"});
    cases.push_back({sameDisk, [sameDisk](const Outcome& outcome) {
        ExpectRestored(sameDisk, outcome, 0);
        EXPECT_EQ(outcome.transcript.find("override"), std::string::npos);
    }});

    Scenario missingDisk = RestoreScenario("the recorded disk does not answer", "c\ryy");
    missingDisk.files["BOOTSEC.ORI"] = BackupFile(OldSector, 1, 0);
    cases.push_back({missingDisk, EndsUnchanged(missingDisk,
                                                "  ERROR:  Hard disk  1  does not exist in this system !\n"
                                                "          Use -HD:n to select another hard disk !\n\n"
                                                "No changes were made. Aborted.\n")});

    Scenario damagedDisk = RestoreScenario("a recorded disk above 3 is tested like any other", "c");
    damagedDisk.files["BOOTSEC.ORI"] = BackupFile(OldSector, 9, 0);
    cases.push_back({damagedDisk, EndsUnchanged(damagedDisk, "  ERROR:  Hard disk  9  does not exist in this system !\n"
                                                             "          Use -HD:n to select another hard disk !\n\n"
                                                             "No changes were made. Aborted.\n")});

    Scenario noDrive = RestoreScenario("a recorded disk of 200 has no BIOS drive", "c");
    noDrive.files["BOOTSEC.ORI"] = BackupFile(OldSector, 200, 0);
    Check noDriveEnds = EndsUnchanged(noDrive, "  ERROR:  Hard disk  200  does not exist in this system !\n"
                                               "          Use -HD:n to select another hard disk !\n\n"
                                               "No changes were made. Aborted.\n");
    cases.push_back({noDrive, [noDriveEnds](const Outcome& outcome) {
        noDriveEnds(outcome);
        if (SeesDiskCalls(outcome)) {
            EXPECT_TRUE(outcome.diskCalls.empty()) << "no BIOS call, for drive 48h least of all";
        }
    }});

    for (const char* key : {"x", "\r", "\x1b"}) {
        Scenario other = RestoreScenario(std::string("press-C answered with ") + (key[0] == 'x' ? "x" : key[0] == '\r' ? "Enter" : "Esc"), key);
        cases.push_back({other, EndsUnchanged(other, " -> Exit\n\nNo changes were made. Aborted.\n")});
    }

    Scenario wrongPartition = RestoreScenario("a recorded partition above 3 proposes nothing", "c\r0yy");
    wrongPartition.files["BOOTSEC.ORI"] = BackupFile(OldSector, 0, 7);
    cases.push_back({wrongPartition, [wrongPartition](const Outcome& outcome) {
        ExpectRestored(wrongPartition, outcome, 0);
        EXPECT_NE(outcome.transcript.find("PARTITION  7  of HARD DISK  0"), std::string::npos);
        EXPECT_EQ(outcome.transcript.find("<- ori  \n"), std::string::npos) << "no row is marked";
        EXPECT_NE(outcome.transcript.find("is NOT its original location !"), std::string::npos);
    }});

    for (size_t size : {0, 513}) {
        Scenario shortFile = RestoreScenario("a backup file of " + std::to_string(size) + " bytes", "c");
        shortFile.files["BOOTSEC.ORI"].resize(size);
        cases.push_back({shortFile, EndsUnchanged(shortFile,
                                                  " The boot sector backup file \"BOOTSEC.ORI\" has an incorrect size !\n\n"
                                                  "  Current size: " + std::to_string(size) +
                                                      " bytes  -- expected: 514 bytes\n Aborted.\n")});
    }
    Scenario longFile = RestoreScenario("a backup file of 1024 bytes", "c\ryy");
    longFile.files["BOOTSEC.ORI"].resize(1024, 0x77);
    cases.push_back({longFile, [longFile](const Outcome& outcome) { ExpectRestored(longFile, outcome, 0); }});

    // Restoring only reads the file: a protected one serves as well.
    Scenario readOnly = RestoreScenario("a read-only backup file is restored from", "c\ryy");
    readOnly.readOnlyFiles = {"BOOTSEC.ORI"};
    cases.push_back({readOnly, [readOnly](const Outcome& outcome) { ExpectRestored(readOnly, outcome, 0); }});

    // A FAT diskette mounted with lower-case names; DOS itself shows the
    // name in upper case whatever the directory holds.
    struct NameCase {
        unsigned runs;
        const char* shown;
    };
    for (const NameCase& c : {NameCase{InProcess | HostBinary, "bootsec.ori"}, NameCase{DosProgram, "BOOTSEC.ORI"}}) {
        Scenario lowerCaseName = RestoreScenario(std::string("a backup file named bootsec.ori is used, shown as ") + c.shown,
                                                 "c\ryy");
        lowerCaseName.files = {{"bootsec.ori", lowerCaseName.files.at("BOOTSEC.ORI")}};
        lowerCaseName.runs = c.runs;
        std::string reading = std::string(" >  Reading old boot sector from file \"") + c.shown + "\" ...\n";
        cases.push_back({lowerCaseName, [lowerCaseName, reading](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_NE(outcome.transcript.find(reading), std::string::npos);
            EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), OldSector);
            EXPECT_EQ(outcome.filesAfter, lowerCaseName.files);
        }});
    }

    Scenario broken = RestoreScenario("Ctrl-Break at the press-C question", "");
    broken.keys = {CtrlBreak()};
    broken.runs = InProcess | DosProgram;
    cases.push_back({broken, [broken](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 255);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - 11), " -> Exit^C\n");
        ExpectDisksUnchanged(broken, outcome);
    }});

    Scenario noFile = RestoreScenario("no backup file", "c");
    noFile.files.clear();
    cases.push_back({noFile, EndsUnchanged(noFile, " The boot sector backup file \"BOOTSEC.ORI\" was not found !\n\n"
                                                   " Aborted.\n")});
    return cases;
}
}  // namespace

SCENARIO_TABLE(Restore, RestoreCases);
