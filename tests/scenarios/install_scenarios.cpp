// Install runs end to end: the report on the chosen boot sector, its
// warnings, the backup, the final confirmation and the one write.
#include <cstring>
#include <functional>
#include "layout/boot_sector.h"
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
    scenario.disks = {Disk.Make()};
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

    // A second install would back the installed sector up over the
    // original: it stops before the backup. The loader's bytes 62-509 say
    // whether the template is there: 3-61 are the partition's own, and a
    // jump or signature changed since does not make the loader another.
    struct AgainCase {
        const char* name;
        int changedByte;   // -1: none
        bool installed;
        std::vector<std::string> arguments = {};
    };
    for (const AgainCase& c : std::vector<AgainCase>{
             {"a second install stops before the backup", -1, true},
             {"a second install with -N stops too", -1, true, {"-N"}},
             {"an installed sector with another serial number counts as installed", 40, true},
             {"an installed sector with another jump counts as installed", 0, true},
             {"an installed sector without its signature counts as installed", 511, true},
             {"a sector that differs in byte 62 is not the template", 62, false},
             {"a sector that differs in byte 509 is not the template", 509, false},
         }) {
        Scenario again = InstallScenario(c.name, "c\ryyy", c.arguments);
        Sector sector = Installed(Disk.Osr2BootSector());
        if (c.changedByte >= 0)
            sector[c.changedByte] ^= 0x01;
        again.disks[0].sectors[Disk.osr2Start] = sector;
        again.files["BOOTSEC.ORI"] = BackupFile(Disk.Osr2BootSector(), 0, 0);
        cases.push_back({again, [again, c, sector](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            if (c.installed) {
                EXPECT_EQ(AfterTitleBox(outcome), Report +
                                                      " The new boot sector is already installed on this partition.\n\n"
                                                      "No changes were made. Aborted.\n");
                ExpectDisksUnchanged(again, outcome);
                EXPECT_EQ(outcome.filesAfter, again.files);
            } else {
                EXPECT_NE(outcome.screen.find(Confirmation(0, 0) + Written), std::string::npos);
                EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(sector, 0, 0));
            }
        }});
    }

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

    Scenario unreadable = InstallScenario("the chosen boot sector cannot be read", "c\ryy");
    unreadable.disks[0].faults = {FailNthRead(3)};   // after the table's MBR and two probes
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

// A disk whose partition 0 holds the given boot sector instead of an OSR2 one.
Scenario WithSector(std::string name, std::string keys, const Sector& sector)
{
    Scenario scenario = InstallScenario(std::move(name), std::move(keys));
    scenario.disks[0].sectors[Disk.osr2Start] = sector;
    return scenario;
}

Sector WithNtLoader()
{
    Sector sector = Disk.Osr2BootSector();
    std::memcpy(&sector[300], "NTLDR", 5);
    return sector;
}

const std::string Total = "      Total sectors : 2048193 * 512 bytes = 1000 MB\n\n";
const std::string NotNormal = " The boot sector does not look like a normal Windows 95 OEM R2 boot sector !\n\n";
const std::string NtParagraph = " The boot sector contains vital code for the NT 4.0 bootloader !\n"
                                " If you proceed, this sector WILL BE DESTROYED and NT 4.0 cannot boot anymore.\n\n";
std::string ContinueAnyway(const std::string& emphasis, const std::string& answer)
{
    return "   Continue anyway ? (y/N)  " + emphasis + " be lost !   -> " + answer + "\n";
}

// The report of a sector that draws warnings, up to the backup step.
std::string Warned(const std::string& oem, const std::string& fileSystem, const std::string& paragraph,
                   const std::string& emphasis)
{
    return "\n Current bootsector :\n      OEM name      : " + oem + "\n      File system   : " + fileSystem + "\n" +
           Total + paragraph + ContinueAnyway(emphasis, "Yes");
}

const std::string OemWarning = "   WARNING ! This should normally be \"MSWIN4.1\" !";
const std::string FsWarning = "   WARNING ! This should normally be \"FAT16   \" !";

std::vector<ScenarioCase> WarningCases()
{
    std::vector<ScenarioCase> cases;
    struct Case {
        const char* name;
        Sector sector;
        std::string keys, report;
    };
    for (const Case& c : std::vector<Case>{
             {"an older OEM name is warned about",
              FatBootSector("MSWIN4.0", "FAT16   ", 2048193, 63, Disk.geometry), "c0yyy",
              Warned("MSWIN4.0" + OemWarning, "FAT16", NotNormal, " Data may")},
             {"a lower-case OEM name is warned about",
              FatBootSector("mswin4.1", "FAT16   ", 2048193, 63, Disk.geometry), "c0yyy",
              Warned("mswin4.1" + OemWarning, "FAT16", NotNormal, " Data may")},
             {"FAT12 is warned about", FatBootSector("MSWIN4.1", "FAT12   ", 2048193, 63, Disk.geometry), "c\ryyy",
              Warned("MSWIN4.1", "FAT12   " + FsWarning, NotNormal, " Data may")},
             {"both warnings and one paragraph",
              FatBootSector("MSDOS5.0", "FAT16  x", 2048193, 63, Disk.geometry), "c0yyy",
              Warned("MSDOS5.0" + OemWarning, "FAT16  x" + FsWarning, NotNormal, " Data may")},
             {"the NT loader is warned about", WithNtLoader(), "c0yyy",
              Warned("MSWIN4.1", "FAT16", NtParagraph, " NT 4.0 will")},
         }) {
        Scenario scenario = WithSector(c.name, c.keys, c.sector);
        Sector written = Installed(c.sector);
        cases.push_back({scenario, [c, written](const Outcome& outcome) {
            EXPECT_EQ(AfterTitleBox(outcome), c.report + Saved + Confirmation(0, 0) + Written);
            EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), written);
            EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(c.sector, 0, 0));
        }});
    }

    for (const char* key : {"n", "\r", "\x1b"}) {
        Scenario declined = WithSector(std::string("continue anyway declined with ") + (key[0] == 'n' ? "N" : key[0] == '\r' ? "Enter" : "Esc"),
                                       std::string("c0y") + key,
                                       FatBootSector("MSWIN4.0", "FAT16   ", 2048193, 63, Disk.geometry));
        cases.push_back({declined, [declined](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            std::string last = NotNormal + ContinueAnyway(" Data may", "No") + "\nNo changes were made. Aborted.\n";
            EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - last.size()), last);
            ExpectDisksUnchanged(declined, outcome);
            EXPECT_TRUE(outcome.filesAfter.empty());
        }});
    }
    return cases;
}

// The loader finds its files with the BPB's heads, sectors per track and
// hidden sectors: where they are not the geometry the BIOS reports and the
// entry's LBA start, the install warns with both and asks.
const std::string GeometryWarning = "  WARNING:  The boot sector does not describe this disk as the PC sees it !\n";
const std::string GeometryExplained =
    " The new loader finds its files with the boot sector's values: at boot it would\n"
    " read the wrong sectors and stop with \"Ungueltiges System\" or \"E/A-Fehler\".\n";
std::string GeometryQuestion(const std::string& answer)
{
    return "   Continue anyway ? (y/N)   The PC may not boot !   -> " + answer + "\n";
}

// The two rows and, on the host, where its geometry came from; the runs
// that play the BIOS have only its AH=08h, which does not say.
std::string GeometryRows(const Outcome& outcome, const std::string& sector, const std::string& disk,
                         const std::string& hostSource = "given with --geometry")
{
    return "      Boot sector   : " + sector + "\n      Hard disk     : " + disk + "\n" +
           (SeesDiskCalls(outcome) ? "" : "                      (geometry " + hostSource + ")\n");
}

Sector Osr2SectorFor(const DiskGeometry& geometry, uint32_t hidden)
{
    return FatBootSector("MSWIN4.1", "FAT16   ", 2048193, hidden, geometry);
}

std::vector<ScenarioCase> GeometryCases()
{
    std::vector<ScenarioCase> cases;
    const std::string onDisk = "16 heads, 63 sectors per track, start 63";
    struct Case {
        const char* name;
        Sector sector;
        std::string sectorRow;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{
             {"a BPB with 32 sectors per track on a 16/63 disk, accepted", Osr2SectorFor({64, 16, 32}, 63),
              "16 heads, 32 sectors per track, start 63", true},
             {"a BPB with 32 sectors per track on a 16/63 disk, declined", Osr2SectorFor({64, 16, 32}, 63),
              "16 heads, 32 sectors per track, start 63", false},
             {"a BPB with 64 heads on a 16/63 disk, accepted", Osr2SectorFor({64, 64, 63}, 63),
              "64 heads, 63 sectors per track, start 63", true},
             {"a BPB with 64 heads on a 16/63 disk, declined", Osr2SectorFor({64, 64, 63}, 63),
              "64 heads, 63 sectors per track, start 63", false},
             {"hidden sectors that are not the partition's start, accepted", Osr2SectorFor(Disk.geometry, 2048),
              "16 heads, 63 sectors per track, start 2048", true},
             {"hidden sectors that are not the partition's start, declined", Osr2SectorFor(Disk.geometry, 0),
              "16 heads, 63 sectors per track, start 0", false},
         }) {
        Scenario scenario = WithSector(c.name, c.accepted ? "c\ryyy" : "c\ryn", c.sector);
        cases.push_back({scenario, [c, scenario, onDisk](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            std::string warned = Report + GeometryWarning + GeometryRows(outcome, c.sectorRow, onDisk) +
                                 GeometryExplained + GeometryQuestion(c.accepted ? "Yes" : "No");
            if (c.accepted) {
                EXPECT_EQ(AfterTitleBox(outcome), warned + Saved + Confirmation(0, 0) + Written);
                EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(c.sector));
                EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(c.sector, 0, 0));
                return;
            }
            EXPECT_EQ(AfterTitleBox(outcome), warned + "\nNo changes were made. Aborted.\n");
            ExpectDisksUnchanged(scenario, outcome);
            EXPECT_TRUE(outcome.filesAfter.empty()) << "no BOOTSEC.ORI";
            int question = SeesDiskCalls(outcome) ? 14 : 15;
            ExpectColours(outcome, {{9, " ", 7, 0},
                                    {9, " WARNING: ", 14, 4},
                                    {9, " The boot sector does not describe this disk as the PC sees it !", 12, 0},
                                    {10, "      Boot sector   : ", 3, 0},
                                    {10, c.sectorRow, 11, 0},
                                    {11, "      Hard disk     : ", 3, 0},
                                    {11, onDisk, 11, 0},
                                    {12, " The new loader finds its files", 12, 0},
                                    {13, " read the wrong sectors", 12, 0},
                                    {question, "   Continue anyway ? (y/N)  ", 15, 0},
                                    {question, " The PC may not boot ! ", 142, 4}});
        }});
    }

    // The rows stay within 79 columns whatever the BPB holds, so the console
    // never wraps them.
    Sector widest = Osr2SectorFor(Disk.geometry, 0xFFFFFFFF);
    PutLe16(&widest[BpbHeads], 0xFFFF);
    PutLe16(&widest[BpbSectorsPerTrack], 0xFFFF);
    Scenario widestRun = WithSector("the widest BPB values keep every line within 79 columns", "c\ryn", widest);
    cases.push_back({widestRun, [onDisk](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome),
                  Report + GeometryWarning +
                      GeometryRows(outcome, "65535 heads, 65535 sectors per track, start 4294967295", onDisk) +
                      GeometryExplained + GeometryQuestion("No") + "\nNo changes were made. Aborted.\n");
        std::string page = AfterTitleBox(outcome);
        for (size_t at = 0, end; at < page.size(); at = end + 1) {
            end = page.find('\n', at);
            end = end == std::string::npos ? page.size() : end;
            EXPECT_LE(end - at, 79u) << page.substr(at, end - at);
        }
    }});

    // A disk whose BPB is its own, on another geometry than the usual one.
    Osr2Disk wide;
    wide.geometry = {64, 255, 63};
    Scenario fits = InstallScenario("a BPB of 255 heads on a 255/63 disk draws no warning", "c\ryy");
    fits.disks = {wide.Make()};
    cases.push_back({fits, [wide](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 0) + Written);
        EXPECT_EQ(outcome.disksAfter.at(0).at(wide.osr2Start), Installed(wide.Osr2BootSector()));
    }});

    // After the question about a sector unlike OSR2's comes the one about
    // its geometry, each with its own emphasis.
    Sector older = FatBootSector("MSWIN4.0", "FAT16   ", 2048193, 63, {64, 16, 32});
    Scenario both = WithSector("an older OEM name and a wrong geometry ask twice", "c0yyyy", older);
    cases.push_back({both, [older, onDisk](const Outcome& outcome) {
        EXPECT_EQ(AfterTitleBox(outcome),
                  Warned("MSWIN4.0" + OemWarning, "FAT16", NotNormal, " Data may") + GeometryWarning +
                      GeometryRows(outcome, "16 heads, 32 sectors per track, start 63", onDisk) + GeometryExplained +
                      GeometryQuestion("Yes") + Saved + Confirmation(0, 0) + Written);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(older));
    }});

    // A BIOS that does not answer AH=08h (some emulators'): only the start
    // can be held against the sector.
    struct Unreported {
        const char* name;
        Sector sector;
        std::string sectorRow;   // empty: no warning
    };
    for (const Unreported& c : std::vector<Unreported>{
             {"without AH=08h, other heads are not seen", Osr2SectorFor({64, 64, 32}, 63), ""},
             {"without AH=08h, hidden sectors that are not the start are",
              Osr2SectorFor(Disk.geometry, 2048), "16 heads, 63 sectors per track, start 2048"},
         }) {
        Scenario scenario = WithSector(c.name, c.sectorRow.empty() ? "c\ryy" : "c\ryn", c.sector);
        scenario.disks[0].faults = {FailDriveParameters()};
        scenario.runs = InProcess | DosProgram;
        cases.push_back({scenario, [c, scenario](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            if (c.sectorRow.empty()) {
                EXPECT_EQ(AfterTitleBox(outcome), Report + Saved + Confirmation(0, 0) + Written);
                EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), Installed(c.sector));
                return;
            }
            EXPECT_EQ(AfterTitleBox(outcome),
                      Report + GeometryWarning +
                          GeometryRows(outcome, c.sectorRow, "geometry not reported, start 63") +
                          GeometryExplained + GeometryQuestion("No") + "\nNo changes were made. Aborted.\n");
            ExpectDisksUnchanged(scenario, outcome);
            EXPECT_TRUE(outcome.filesAfter.empty());
        }});
    }

    // Without --geometry the host works the geometry out, and says where
    // from: the table, or (one entry whose end lies past cylinder 1023
    // leaves one usable CHS/LBA pair, which does not settle the heads) the
    // BIOS's translation for the size.
    struct SourceCase {
        const char* name;
        std::map<uint32_t, Sector> sectors;
        const char* source;
    };
    const Sector narrow = Osr2SectorFor({64, 16, 32}, 63);
    for (const SourceCase& c : std::vector<SourceCase>{
             {"on the host, the geometry from the partition table", {}, "from the partition table"},
             {"on the host, the geometry of the BIOS translation",
              {{0, MasterBootRecord({EntryAt(Disk.geometry, 63, 6, 2048193, true)})}, {63, narrow}},
              "from the BIOS translation for the disk's size"},
         }) {
        Scenario scenario = WithSector(c.name, "c\ryn", narrow);
        if (!c.sectors.empty())
            scenario.disks[0].sectors = c.sectors;
        scenario.hostGeometryGiven = false;
        scenario.runs = HostBinary;
        cases.push_back({scenario, [onDisk, c](const Outcome& outcome) {
            EXPECT_EQ(AfterTitleBox(outcome),
                      Report + GeometryWarning +
                          GeometryRows(outcome, "16 heads, 32 sectors per track, start 63", onDisk, c.source) +
                          GeometryExplained + GeometryQuestion("No") + "\nNo changes were made. Aborted.\n");
        }});
    }
    return cases;
}

// Ctrl-Break while a question waits ends the run at that question's echo;
// the runs fail one that leaves the BIOS break flag or the 0000h key for DOS.
std::vector<ScenarioCase> BreakCases()
{
    struct Case {
        const char* question;
        std::vector<KeyEvent> keys;
        std::string echo;
        bool backupWritten;
        bool existingBackup = false;
    };
    std::vector<ScenarioCase> cases;
    for (const Case& c : std::vector<Case>{
             {"the instruction page", {CtrlBreak()}, " -> Exit^C", false},
             {"the partition prompt", {Key('c'), CtrlBreak(), Key('\r')}, "(0..3) -> 0^C", false},
             {"the proceed question", {Key('c'), Key('\r'), CtrlBreak()}, "  -> No^C", false},
             {"the overwrite question", {Key('c'), Key('\r'), Key('y'), CtrlBreak()}, "(Y/n) -> Yes^C", false, true},
             {"the final confirmation", {Key('c'), Key('\r'), Key('y'), CtrlBreak()}, "  -> No^C", true},
         }) {
        Scenario scenario = InstallScenario(std::string("Ctrl-Break at ") + c.question, "");
        scenario.keys = c.keys;
        if (c.existingBackup)
            scenario.files["BOOTSEC.ORI"] = {9, 9, 9};
        scenario.runs = InProcess | DosProgram;
        cases.push_back({scenario, [c, scenario](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 255);
            std::string last = c.echo + "\n";
            EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - std::min(last.size(), outcome.screen.size())), last);
            ExpectDisksUnchanged(scenario, outcome);
            if (c.backupWritten)
                EXPECT_EQ(outcome.filesAfter.at("BOOTSEC.ORI"), BackupFile(Disk.Osr2BootSector(), 0, 0));
            else
                EXPECT_EQ(outcome.filesAfter, scenario.files);
        }});
    }
    return cases;
}

// The backup failing on the way: nothing reaches the hard disk.
std::vector<ScenarioCase> BackupFaultCases()
{
    std::vector<ScenarioCase> cases;
    const std::string refused = "\n Disk is write protected ! Cannot save boot sector !\n\n"
                                " Programm aborted. Rerun with -N to override backup of old boot sector.\n";

    Scenario cannotCreate = InstallScenario("the backup file cannot be created", "c\ry");
    cannotCreate.fileFaults.createError = 5;
    cannotCreate.runs = InProcess | DosProgram;
    cases.push_back({cannotCreate, [cannotCreate, refused](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - refused.size()), refused);
        ExpectDisksUnchanged(cannotCreate, outcome);
    }});

    Scenario readOnly = InstallScenario("a read-only backup file is not overwritten", "c\ry");
    readOnly.files["BOOTSEC.ORI"] = {1, 2, 3};
    readOnly.readOnlyFiles = {"BOOTSEC.ORI"};
    cases.push_back({readOnly, [readOnly, refused](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - refused.size()), refused);
        EXPECT_EQ(outcome.screen.find("already exists"), std::string::npos);
        ExpectDisksUnchanged(readOnly, outcome);
        EXPECT_EQ(outcome.filesAfter, readOnly.files);
    }});

    // A file there that opens neither for writing nor for reading (no
    // permission for this user, a sharing violation) is still a backup: it
    // is refused as a create of it would be, not replaced unasked.
    Scenario unopenable = InstallScenario("a backup file that cannot be opened is not replaced", "c\ryyy");
    unopenable.files["BOOTSEC.ORI"] = BackupFile(Disk.Osr2BootSector(), 3, 2);
    unopenable.fileFaults.callErrors["open"] = 5;
    unopenable.runs = InProcess | DosProgram;
    cases.push_back({unopenable, [unopenable, refused](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - refused.size()), refused);
        ExpectDisksUnchanged(unopenable, outcome);
        EXPECT_EQ(outcome.filesAfter, unopenable.files);
    }});

    Scenario full = InstallScenario("the disk fills during the backup", "c\ry");
    full.fileFaults.spaceLeft = 300;
    full.runs = InProcess | DosProgram;
    cases.push_back({full, [full](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 101);
        EXPECT_EQ(outcome.standardOutput.substr(0, 21), "Runtime error 101 at ");
        EXPECT_EQ(outcome.screen.find("successfully saved"), std::string::npos);
        ExpectDisksUnchanged(full, outcome);
    }});

    // Every step of the backup failing in turn, over an earlier backup: the
    // earlier one stays byte for byte (or, where DOS's rename fails after
    // its delete, the complete new one waits in BOOTSEC.$$$), the disk is
    // not written.
    const std::vector<uint8_t> earlier = BackupFile(Disk.Osr2BootSector(), 3, 2);
    const std::vector<uint8_t> saved = BackupFile(Disk.Osr2BootSector(), 0, 0);
    struct StepCase {
        const char* step;
        std::function<void(FileFaults&)> fault;
        int exitCode;
        bool earlierKept, temporaryKept;
    };
    for (const StepCase& c : std::vector<StepCase>{
             {"the create of the temporary file", [](FileFaults& f) { f.createError = 150; }, 0, true, false},
             {"the first write", [](FileFaults& f) { f.callErrors["write"] = 160; }, 160, true, false},
             {"the sector's write, short", [](FileFaults& f) { f.spaceLeft = 100; }, 101, true, false},
             {"the disk byte's write", [](FileFaults& f) { f.spaceLeft = 512; }, 101, true, false},
             {"the partition byte's write", [](FileFaults& f) { f.spaceLeft = 513; }, 101, true, false},
             {"the close", [](FileFaults& f) { f.callErrors["close"] = 160; }, 160, true, false},
             // every delete fails, so the temporary file stays too
             {"the delete of the earlier backup", [](FileFaults& f) { f.callErrors["delete"] = 5; }, 5, true, true},
             {"the rename after the delete", [](FileFaults& f) { f.callErrors["rename"] = 5; }, 5, false, true},
         }) {
        Scenario scenario = InstallScenario(std::string("a failing backup step: ") + c.step, "c\ryyy");
        scenario.files["BOOTSEC.ORI"] = earlier;
        c.fault(scenario.fileFaults);
        scenario.runs = InProcess | DosProgram;
        cases.push_back({scenario, [scenario, c, saved](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, c.exitCode);
            EXPECT_EQ(outcome.screen.find("successfully"), std::string::npos);
            if (c.exitCode != 0) {
                char report[32];
                std::snprintf(report, sizeof report, "Runtime error %03d at ", c.exitCode);
                EXPECT_EQ(outcome.standardOutput.substr(0, 21), report);
            }
            ExpectDisksUnchanged(scenario, outcome);
            std::map<std::string, std::vector<uint8_t>> files;
            if (c.earlierKept)
                files["BOOTSEC.ORI"] = scenario.files.at("BOOTSEC.ORI");
            if (c.temporaryKept)
                files["BOOTSEC.$$$"] = saved;   // written and closed: complete
            EXPECT_EQ(outcome.filesAfter, files);
        }});
    }

    // Without an earlier backup, a failing rename leaves nothing behind.
    Scenario firstRename = InstallScenario("the rename of a first backup fails", "c\ryy");
    firstRename.fileFaults.callErrors["rename"] = 5;
    firstRename.runs = InProcess | DosProgram;
    cases.push_back({firstRename, [firstRename](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 5);
        ExpectDisksUnchanged(firstRename, outcome);
        EXPECT_TRUE(outcome.filesAfter.empty());
    }});

    // A temporary file left by an interrupted run is replaced, not written through.
    Scenario stale = InstallScenario("a stale temporary file is replaced", "c\ryy");
    stale.files["BOOTSEC.$$$"] = std::vector<uint8_t>(1000, 0x5A);
    cases.push_back({stale, [](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.filesAfter,
                  (std::map<std::string, std::vector<uint8_t>>{{"BOOTSEC.ORI", BackupFile(Disk.Osr2BootSector(), 0, 0)}}));
    }});

    // One that cannot be deleted (read-only) is not written into either:
    // the create of a new one fails as a create of the backup would.
    Scenario staleReadOnly = InstallScenario("a read-only stale temporary file stops the backup", "c\ryyy");
    staleReadOnly.files["BOOTSEC.ORI"] = BackupFile(Disk.Osr2BootSector(), 3, 2);
    staleReadOnly.files["BOOTSEC.$$$"] = std::vector<uint8_t>(1000, 0x5A);
    staleReadOnly.readOnlyFiles = {"BOOTSEC.$$$"};
    cases.push_back({staleReadOnly, [staleReadOnly, refused](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - refused.size()), refused);
        ExpectDisksUnchanged(staleReadOnly, outcome);
        EXPECT_EQ(outcome.filesAfter, staleReadOnly.files);
    }});

    Scenario noSpace = InstallScenario("too little free space for the backup", "c\ry");
    noSpace.fileFaults.freeSpace = std::array<uint16_t, 3>{1, 1, 1023};
    noSpace.runs = InProcess | DosProgram;
    cases.push_back({noSpace, [noSpace](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        std::string last = "\n Not enough space to backup boot sector !\n\n"
                           " Program aborted. Rerun with -N to override backup of old boot sector.\n";
        EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - last.size()), last);
        ExpectDisksUnchanged(noSpace, outcome);
        EXPECT_TRUE(outcome.filesAfter.empty());
    }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(Install, InstallCases);
SCENARIO_TABLE(InstallWarnings, WarningCases);
SCENARIO_TABLE(InstallGeometry, GeometryCases);
SCENARIO_TABLE(InstallBreaks, BreakCases);
SCENARIO_TABLE(InstallBackupFaults, BackupFaultCases);
