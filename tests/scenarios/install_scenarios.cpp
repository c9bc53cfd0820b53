// Install runs end to end: the report on the chosen boot sector, its
// warnings, the backup, the final confirmation and the one write.
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;

const std::string Report = R"(
 Current bootsector :
      OEM name      : MSWIN4.1
      File system   : FAT16
      Total sectors : 2048193 * 512 bytes = 1000 MB

)";

const std::string Saved = R"(
 ■■■ Backing up old boot sector to "BOOTSEC.ORI" ...
 ■■■ Boot sector successfully saved. It can now be restored with -R.

)";

std::string Confirmation(int partition, int disk)
{
    return "\n  ATTENTION:   The program will now modify the boot sector of\n"
           "               PARTITION  " + std::to_string(partition) + "   of  HARD DISK  " + std::to_string(disk) +
           "\n\n   Do you want to proceed ? (y/N)   Data on disk may be lost !   -> ";
}

const std::string Written = "Yes\n\n New boot sector successfully installed ! All done.\n";
const std::string Declined = "No\n\nNo changes were made. Aborted.\n";

// The page after the last title box, without the box.
std::string AfterTitleBox(const Outcome& outcome)
{
    size_t at = outcome.screen.find("┘\n");
    return at == std::string::npos ? outcome.screen : outcome.screen.substr(at + std::string("┘\n").size());
}

Scenario InstallScenario(std::string name, std::string keys, std::vector<std::string> arguments = {})
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.keys = Keys(keys);
    scenario.arguments = std::move(arguments);
    scenario.disks = {Disk.Spec()};
    return scenario;
}

std::vector<ScenarioCase> InstallCases()
{
    std::vector<ScenarioCase> cases;

    Scenario typical = InstallScenario("a typical install", "c\ryy");
    cases.push_back({typical, [typical](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 0) + Written);
        std::map<uint32_t, Sector> expected = typical.disks[0].sectors;
        expected[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
        EXPECT_TRUE(outcome.disksAfter.at(0) == expected);
        EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Disk.Osr2BootSector(), 0, 0));
        ExpectColours(outcome, {{19, " New boot sector successfully installed ! All done.", 10, 0}, {14, " ATTENTION: ", 15, 4}, {17, " Data on disk may be lost ! ", 142, 4}});
    }});

    // An installed sector merges to itself: a second install writes the same bytes.
    Scenario again = InstallScenario("installing again writes the same sector", "c\ryyy");
    again.disks[0].sectors[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    again.files["BOOTSEC.ORI"] = BackupFile(Disk.Osr2BootSector(), 0, 0);
    cases.push_back({again, [](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(Disk.Osr2BootSector()));
        EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Installed(Disk.Osr2BootSector()), 0, 0));
        EXPECT_NE(outcome.screen.find("already exists ! Overwrite ? (Y/n) -> Yes"), std::string::npos);
    }});

    Scenario noBackup = InstallScenario("-N writes no file", "c\ryy", {"-N"});
    cases.push_back({noBackup, [](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome),
                  Report + "\n ■■■ Switch -N in effect, old boot sector will NOT be backup up !\n\n" +
                      Confirmation(0, 0) + Written);
        EXPECT_TRUE(outcome.filesAfter.empty());
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(Disk.Osr2BootSector()));
    }});

    Scenario second = InstallScenario("-HD:1 installs on the second disk", "c\ryy", {"-HD:1"});
    second.disks.insert(second.disks.begin(), DiskSpec{});
    cases.push_back({second, [](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 1) + Written);
        EXPECT_TRUE(outcome.disksAfter.at(0).empty()) << "disk 0 untouched";
        EXPECT_EQ(outcome.disksAfter.at(1).at(Disk.osr2Start), Installed(Disk.Osr2BootSector()));
        EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Disk.Osr2BootSector(), 1, 0));
    }});

    // Declining the final confirmation leaves the backup but not the disk changed.
    Scenario declined = InstallScenario("the final confirmation declined", "c\ryn");
    cases.push_back({declined, [declined](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 0) + Declined);
        ExpectDisksUnchanged(declined, outcome);
        EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Disk.Osr2BootSector(), 0, 0));
        EXPECT_EQ(outcome.exitCode, 0);
    }});

    Scenario failing = InstallScenario("the final write fails", "c\ryy");
    failing.disks[0].failingWrites = {Disk.osr2Start};
    failing.runs = InProcess | DosProgram;
    cases.push_back({failing, [failing](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 0) +
                                               "Yes\n\n Error writing boot sector: 255  Please contact VORMIK !\n");
        ExpectDisksUnchanged(failing, outcome);
        EXPECT_EQ(outcome.exitCode, 0);
    }});

    Scenario unreadable = InstallScenario("the chosen boot sector cannot be read", "c\ryy");
    unreadable.disks[0].failingReadCalls = {3};   // after the table's MBR and two probes
    unreadable.runs = InProcess | DosProgram;
    cases.push_back({unreadable, [unreadable](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome), "\n  ERROR:  The boot sector of the chosen partition cannot be read !\n\n"
                                          "No changes were made. Aborted.\n");
        ExpectDisksUnchanged(unreadable, outcome);
        EXPECT_TRUE(outcome.filesAfter.empty());
        EXPECT_EQ(outcome.exitCode, 0);
    }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(Install, InstallCases);
