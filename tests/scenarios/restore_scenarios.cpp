// Restore runs end to end: BOOTSEC.ORI loaded, the recorded location shown,
// the disk settled, the saved sector held against the partition's file
// system, and written back unchanged.
#include <algorithm>
#include <cstring>
#include "layout/boot_sector.h"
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
        if (SeesDiskCalls(outcome)) {
            // The partition's sector read after the choice, the one write last.
            ASSERT_GE(outcome.diskCalls.size(), 2u);
            const DiskCall& write = outcome.diskCalls.back();
            EXPECT_EQ(write.function, 0x03);
            auto read = std::find_if(outcome.diskCalls.rbegin() + 1, outcome.diskCalls.rend(),
                                     [](const DiskCall& call) { return call.function == 0x02; });
            ASSERT_NE(read, outcome.diskCalls.rend());
            EXPECT_EQ(read->lba, Disk.osr2Start);
            EXPECT_EQ(outcome.Count(0x03), 1);
        }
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

// ---- whether the backup belongs to the partition's file system -----------
// The backup of another PC's partition, and the one this partition holds
// now: every field of the table differs, nothing else does.
Sector OtherPcsSector()
{
    Sector sector = FatBootSector("MSWIN4.1", "FAT16   ", 100737, 63, {100, 16, 63});
    std::memcpy(&sector[EbpbVolumeLabel], "NO NAME    ", VolumeLabelLength);
    return sector;
}

Sector ThisPartitionsSector()
{
    Sector sector = FatBootSector("mkfs.fat", "FAT16   ", 201537, 2016, {200, 16, 32});
    PutLe32(&sector[EbpbVolumeSerial], 0x56789ABC);
    std::memcpy(&sector[EbpbVolumeLabel], "TESSARK    ", VolumeLabelLength);
    return sector;
}

const std::string RestoreTitle = "\n                     ■■■ Restoring old boot sector ■■■\n\n";
const std::string NotThisOnes = "  WARNING:  The saved sector is not the one of this partition's file system !\n";
// The sentence that names the fields that differ, wrapped as the screen shows it.
std::string TheyDifferIn(const std::string& names) { return "            They differ in: " + names + ".\n"; }
std::string RestoreAnyway(const std::string& answer)
{
    return "   Restore anyway ? (y/N)   Data may be lost !   -> " + answer + "\n";
}
const std::string RestoreDeclined = "\nNo changes were made. Aborted.\n";
// The final confirmation after a Yes, and the write's success.
const std::string Confirmed = Tail.substr(RestoreTitle.size());

// The last page without its title box.
std::string LastPageText(const Outcome& outcome)
{
    size_t at = outcome.screen.find("┘\n");
    return at == std::string::npos ? outcome.screen : outcome.screen.substr(at + std::string("┘\n").size());
}

// A restore of `backup` to partition 0, which now holds `current`.
Scenario BelongsScenario(std::string name, std::string keys, const Sector& backup, const Sector& current)
{
    Scenario scenario = RestoreScenario(std::move(name), std::move(keys));
    scenario.disks[0].sectors[Disk.osr2Start] = current;
    scenario.files["BOOTSEC.ORI"] = BackupFile(backup, 0, 0);
    return scenario;
}

std::vector<ScenarioCase> BelongsCases()
{
    std::vector<ScenarioCase> cases;
    // Every named field: the sentence wraps where a name could run past
    // the line's end, under its own start.
    const std::string allFields = "            They differ in: OEM name, total sectors, hidden sectors,\n"
                                  "            geometry, serial number, label.\n";

    Scenario declined = BelongsScenario("another PC's backup, declined", "c\ryn", OtherPcsSector(), ThisPartitionsSector());
    cases.push_back({declined, [declined, allFields](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(LastPageText(outcome), RestoreTitle + NotThisOnes + allFields + RestoreAnyway("No") + RestoreDeclined);
        ExpectDisksUnchanged(declined, outcome);
        EXPECT_EQ(outcome.filesAfter, declined.files);
        if (SeesDiskCalls(outcome)) {
            EXPECT_EQ(outcome.Count(0x03), 0);
        }
        int warning = RowShowing(outcome, "WARNING:");
        if (outcome.cells.empty())
            return;   // this run shows text only
        ASSERT_GE(warning, 0);
        ExpectColours(outcome, {{warning, " ", 7, 0},
                                {warning, " WARNING: ", 14, 4},
                                {warning, " The saved sector is not the one of this partition's file system !", 12, 0},
                                {warning + 1, "            They differ in: OEM name, total sectors, hidden sectors,", 12, 0},
                                {warning + 2, "            geometry, serial number, label.", 12, 0},
                                {warning + 3, "   Restore anyway ? (y/N)  ", 15, 0},
                                {warning + 3, " Data may be lost ! ", 142, 4},
                                {warning + 3, "  -> ", 15, 0},
                                {warning + 3, "No", 10, 0}});
    }});

    Scenario accepted = BelongsScenario("another PC's backup, accepted", "c\ryyy", OtherPcsSector(), ThisPartitionsSector());
    cases.push_back({accepted, [accepted, allFields](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(LastPageText(outcome), RestoreTitle + NotThisOnes + allFields + RestoreAnyway("Yes") + Confirmed);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), OtherPcsSector());
        EXPECT_EQ(outcome.filesAfter, accepted.files);
    }});

    // One field apart at a time: its name alone.
    struct FieldCase {
        const char* name;
        std::function<void(Sector&)> change;   // of the partition's sector
        std::string names;
    };
    const Sector saved = Disk.Osr2BootSector();
    for (const FieldCase& c : std::vector<FieldCase>{
             {"the OEM name", [](Sector& s) { std::memcpy(&s[OemNameOffset], "MS\aDOS.0", 8); },
              "OEM name"},
             {"the 16-bit total count", [](Sector& s) { PutLe16(&s[BpbTotalSectors16], 20000); },
              "total sectors"},
             {"the 32-bit total count", [](Sector& s) { PutLe32(&s[BpbTotalSectors32], 7); },
              "total sectors"},
             {"the hidden sectors", [](Sector& s) { PutLe32(&s[BpbHiddenSectors], 4294967295u); },
              "hidden sectors"},
             {"the heads", [](Sector& s) { PutLe16(&s[BpbHeads], 255); },
              "geometry"},
             {"the sectors per track", [](Sector& s) { PutLe16(&s[BpbSectorsPerTrack], 17); },
              "geometry"},
             {"the serial number's high word", [](Sector& s) { PutLe32(&s[EbpbVolumeSerial], 0x0000ABCD); },
              "serial number"},
             {"the label", [](Sector& s) { std::memcpy(&s[EbpbVolumeLabel], "\x01\x1F DATA    ", 11); },
              "label"},
             {"the serial number and the label", [](Sector& s) {
                  PutLe32(&s[EbpbVolumeSerial], 0xFEDC0123);
                  std::memcpy(&s[EbpbVolumeLabel], "NEW ONE    ", 11);
              },
              "serial number, label"},
         }) {
        Sector current = saved;
        c.change(current);
        Scenario scenario = BelongsScenario(std::string("a restore where only ") + c.name + " differs", "c\ryn", saved, current);
        std::string expected = RestoreTitle + NotThisOnes + TheyDifferIn(c.names) + RestoreAnyway("No") + RestoreDeclined;
        cases.push_back({scenario, [scenario, expected](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(LastPageText(outcome), expected);
            ExpectDisksUnchanged(scenario, outcome);
        }});
    }

    // Fields without a name of their own count as the others.
    struct OtherCase {
        const char* name;
        std::function<void(Sector&)> change;
        std::string shown;
    };
    for (const OtherCase& c : std::vector<OtherCase>{
             {"the FAT count alone", [](Sector& s) { s[BpbNumberOfFats] = 1; }, TheyDifferIn("other BPB fields")},
             {"the bytes per sector alone", [](Sector& s) { PutLe16(&s[BpbBytesPerSector], 1024); },
              TheyDifferIn("other BPB fields")},
             {"the file-system type and the label",
              [](Sector& s) {
                  std::memcpy(&s[EbpbFileSystemType], "FAT12   ", 8);
                  std::memcpy(&s[EbpbVolumeLabel], "NEW ONE    ", 11);
              },
              TheyDifferIn("label, other BPB fields")},
         }) {
        Sector current = saved;
        c.change(current);
        Scenario scenario = BelongsScenario(std::string("a restore where ") + c.name + " differs", "c\ryyy", saved, current);
        std::string expected = RestoreTitle + NotThisOnes + c.shown + RestoreAnyway("Yes") + Confirmed;
        cases.push_back({scenario, [expected, saved](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(LastPageText(outcome), expected);
            EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), saved);
            int other = RowShowing(outcome, "other BPB fields");
            ASSERT_TRUE(other >= 0 || outcome.cells.empty());
            ExpectColours(outcome, {{other, "other BPB fields.", 12, 0}});
        }});
    }

    // A partition without a boot sector is a reason to restore: asked, not refused.
    struct BlankCase {
        const char* name;
        Sector current;
    };
    Sector unsigned_ = Disk.Osr2BootSector();
    PutLe32(&unsigned_[EbpbVolumeSerial], 1);
    unsigned_[BootSignatureOffset + 1] = 0;
    for (const BlankCase& c : std::vector<BlankCase>{{"a zeroed partition sector", Sector{}},
                                                      {"a sector without its signature", unsigned_}}) {
        Scenario scenario = BelongsScenario(std::string("a restore onto ") + c.name, "c\ryyy", saved, c.current);
        cases.push_back({scenario, [saved](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(LastPageText(outcome), RestoreTitle + NotThisOnes +
                                                 "            The partition holds no boot sector now.\n" +
                                                 RestoreAnyway("Yes") + Confirmed);
            EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), saved);
            int line = RowShowing(outcome, "no boot sector now");
            ASSERT_TRUE(line >= 0 || outcome.cells.empty());
            ExpectColours(outcome, {{line, "            The partition holds no boot sector now.", 12, 0}});
        }});
    }

    // Bytes 3-61 are all that counts: a sector that lost only its signature
    // (or whose loader changed) still carries this file system.
    Sector sameSystem = Disk.Osr2BootSector();
    sameSystem[BootSignatureOffset] = 0;
    sameSystem[100] ^= 0xFF;
    Scenario same = BelongsScenario("a sector with this file system but no signature", "c\ryy", saved, sameSystem);
    cases.push_back({same, [saved](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(LastPageText(outcome), Tail);
        EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), saved);
    }});

    // Linux and Windows NT set bit 0 of byte 25h while they have the file
    // system mounted, or when they did not unmount it cleanly: the same file
    // system either way, in both directions. Only the sector's own fields
    // are named beside it, and the saved byte goes back as it was.
    struct FlagsCase {
        const char* name;
        uint8_t savedFlags, currentFlags;
        std::function<void(Sector&)> alsoChange;   // of the partition's sector
        std::string shown;                         // the warning's lines, none when it belongs
    };
    for (const FlagsCase& c : std::vector<FlagsCase>{
             {"mounted since the backup", 0x00, 0x01, nullptr, ""},
             {"Windows NT left to be checked (bits 0 and 1)", 0x00, 0x03, nullptr, ""},
             {"mounted when the backup was made, clean now", 0x01, 0x00, nullptr, ""},
             {"mounted and given a new label", 0x00, 0x01,
              [](Sector& s) { std::memcpy(&s[EbpbVolumeLabel], "NEW ONE    ", 11); },
              NotThisOnes + TheyDifferIn("label")},
         }) {
        Sector backup = saved, current = saved;
        backup[EbpbFlags] = c.savedFlags;
        current[EbpbFlags] = c.currentFlags;
        if (c.alsoChange)
            c.alsoChange(current);
        Scenario scenario = BelongsScenario(std::string("a restore onto a file system ") + c.name,
                                            c.shown.empty() ? "c\ryy" : "c\ryyy", backup, current);
        std::string expected = c.shown.empty() ? Tail : RestoreTitle + c.shown + RestoreAnyway("Yes") + Confirmed;
        cases.push_back({scenario, [expected, backup](const Outcome& outcome) {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(LastPageText(outcome), expected);
            EXPECT_EQ(outcome.disksAfter.at(0).at(Disk.osr2Start), backup);
        }});
    }

    for (const char* key : {"n", "\r", "\x1b"}) {
        Scenario other = BelongsScenario(std::string("restore anyway answered with ") +
                                             (key[0] == 'n' ? "N" : key[0] == '\r' ? "Enter" : "Esc"),
                                         std::string("c\ry") + key, OtherPcsSector(), ThisPartitionsSector());
        cases.push_back({other, EndsUnchanged(other, RestoreAnyway("No") + RestoreDeclined)});
    }

    // The partition's sector cannot be read: nothing to compare, nothing written.
    Scenario unreadable = RestoreScenario("the partition's sector cannot be read", "c\ryy");
    unreadable.disks[0].faults = {FailNthRead(3)};   // after the table's master boot record and two probes
    unreadable.runs = InProcess | DosProgram;
    cases.push_back({unreadable, [unreadable](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(LastPageText(outcome), RestoreTitle +
                                             "  ERROR:  The boot sector of the chosen partition cannot be read !\n\n"
                                             "No changes were made. Aborted.\n");
        ExpectDisksUnchanged(unreadable, outcome);
        EXPECT_EQ(outcome.filesAfter, unreadable.files);
        if (SeesDiskCalls(outcome)) {
            EXPECT_EQ(outcome.Count(0x03), 0);
        }
    }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(Restore, RestoreCases);
SCENARIO_TABLE(RestoreBelongs, BelongsCases);
