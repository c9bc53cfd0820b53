// The partition table of hard disk 0: its rows, labels, numbers, OEM names
// and marks, the reads it makes, and what a failed read does to it.
#include "scenarios/partition_fixtures.h"
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

using namespace partitions;

namespace {
// A typical disk: DOS 6 on the active partition, Windows 95 OSR2 on the
// second, an empty slot and an extended partition (its first sector an
// extended boot record, all zero where an OEM name would be).
DiskSpec TypicalDisk()
{
    return PartitionedDisk({Dos(), Osr2(260), Empty(), Partition{0x00, 0x05, Chs(800, 0, 1), MasterBootRecord({})}});
}

const std::string TypicalRows =
    "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
    "   │     1     │ NO   │ BIGDOS │    0 │  260 │    1   │ MSWIN4.1 │  <- use\n"
    "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
    "   │     3     │ NO   │ EXTDOS │    0 │  800 │    1   │          │\n";

// Partitions of type 6 at cylinders 100, 200, ... whose boot sectors carry
// these OEM names (raw bytes) and texts.
DiskSpec NamedDisk(const std::array<std::pair<std::string, std::string>, 4>& sectors, uint8_t type = 0x06)
{
    std::array<Partition, 4> partitions;
    for (int i = 0; i < 4; ++i)
        partitions[i] = {0x00, type, Chs(100 * (i + 1), 0, 1), PartitionSector(sectors[i].first, sectors[i].second)};
    return PartitionedDisk(partitions);
}

// The page from the title box to the end of the table is exactly this.
void ExpectTable(const Outcome& outcome, const std::string& rows)
{
    std::string page = TablePage(rows);
    EXPECT_EQ(outcome.screen.substr(0, page.size()), page);
}

// The run ended at the partition prompt with Esc.
void ExpectEscaped(const Outcome& outcome)
{
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.screen.find("(0..3) -> ESC\n\nNo changes were made. Aborted.\n"), std::string::npos);
}

const Check EscapedWith(const std::string& rows)
{
    return [rows](const Outcome& outcome) {
        ExpectTable(outcome, rows);
        ExpectEscaped(outcome);
    };
}

std::vector<ScenarioCase> PartitionTableCases()
{
    std::vector<ScenarioCase> cases;

    Scenario typical = Install("a typical disk, its Windows 95 partition proposed", {TypicalDisk()}, Keys("\rn"));
    cases.push_back({typical, [typical](const Outcome& outcome) {
                         ExpectScreen(outcome, TablePage(TypicalRows) +
                                                   " Please choose partition to install the new boot sector (0..3) -> 1\n"
                                                   "\n"
                                                   "  You have chosen: PARTITION  1  of HARD DISK  0\n"
                                                   "\n"
                                                   "  Do you want to proceed (y/N)   -> No\n"
                                                   "\n"
                                                   "No changes were made. Aborted.");
                         EXPECT_EQ(outcome.exitCode, 0);
                         ExpectDisksUnchanged(typical, outcome);
                         ExpectColours(outcome, {
                             {4, "   Partition table of hard disk [", 14, 0},
                             {4, " 0 ", 15, 0},
                             {4, "]", 14, 0},
                             {4, "  (use -HD:n to select other)", 10, 0},
                             {5, "   ", 7, 0},
                             {5, "┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐", 15, 1},
                             {6, "│ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │", 15, 1},
                             {7, "├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤", 15, 1},
                             {8, "   ", 7, 0},
                             {8, "│     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │", 15, 1},
                             {9, "│     1     │ NO   │ BIGDOS │    0 │  260 │    1   │ MSWIN4.1 │", 15, 1},
                             {9, " <- use ", 142, 4},
                             {11, "│     3     │ NO   │ EXTDOS │    0 │  800 │    1   │          │", 15, 1},
                             {12, "└───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘", 15, 1},
                         });
                         if (!outcome.cells.empty()) {
                             EXPECT_EQ(outcome.Attribute(66, 9), Colour(7, 0)) << "the blank before the mark";
                         }
                     }});

    cases.push_back({Install("only 80h marks the boot partition",
                             {PartitionedDisk({Dos(0x80), Dos(0x81), Dos(0x7F), Dos(0x00)})}, Keys("\x1b")),
                     EscapedWith("   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
                                 "   │     1     │ NO   │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
                                 "   │     2     │ NO   │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
                                 "   │     3     │ NO   │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n")});

    struct Labels {
        std::array<uint8_t, 4> types;
        std::string rows;
    };
    for (const Labels& labels : std::vector<Labels>{
             {{11, 99, 100, 147},
              "   │     0     │ NO   │  ????  │    0 │  100 │    1   │ MSDOS5.0 │\n"
              "   │     1     │ NO   │ GNU HR │    0 │  200 │    1   │ MSDOS5.0 │\n"
              "   │     2     │ NO   │ NOVELL │    0 │  300 │    1   │ MSDOS5.0 │\n"
              "   │     3     │ NO   │ AMOEBA │    0 │  400 │    1   │ MSDOS5.0 │\n"},
             {{148, 255, 0x42, 15},
              "   │     0     │ NO   │ AMOEBA │    0 │  100 │    1   │ MSDOS5.0 │\n"
              "   │     1     │ NO   │  BBT   │    0 │  200 │    1   │ MSDOS5.0 │\n"
              "   │     2     │ NO   │  ????  │    0 │  300 │    1   │ MSDOS5.0 │\n"
              "   │     3     │ NO   │  ????  │    0 │  400 │    1   │ MSDOS5.0 │\n"},
         }) {
        std::array<Partition, 4> partitions;
        for (int i = 0; i < 4; ++i)
            partitions[i] = {0x00, labels.types[i], Chs(100 * (i + 1), 0, 1), PartitionSector("MSDOS5.0")};
        cases.push_back({Install("labels of types " + std::to_string(labels.types[0]) + " to " +
                                     std::to_string(labels.types[3]),
                                 {PartitionedDisk(partitions)}, Keys("\x1b")),
                         EscapedWith(labels.rows)});
    }

    // Bits 6-7 of the sector byte are bits 8-9 of the cylinder; the probe
    // of the last two fails (head and sector outside the geometry).
    cases.push_back({Install("cylinder bits from the sector byte",
                             {PartitionedDisk({Partition{0, 0x06, {0, 0xC1, 0xFF}, PartitionSector("CYL1023 ")},
                                               Partition{0, 0x06, {5, 0x41, 0x05}, PartitionSector("CYL261  ")},
                                               Partition{0, 0x06, {254, 0xBF, 0x12}, {}},
                                               Partition{0, 0x06, {0, 0x00, 0x00}, {}}})},
                             Keys("\x1b")),
                     EscapedWith("   │     0     │ NO   │ BIGDOS │    0 │ 1023 │    1   │ CYL1023  │\n"
                                 "   │     1     │ NO   │ BIGDOS │    5 │  261 │    1   │ CYL261   │\n"
                                 "   │     2     │ NO   │ BIGDOS │  254 │  530 │   63   │          │\n"
                                 "   │     3     │ NO   │ BIGDOS │    0 │    0 │    0   │          │\n")});

    cases.push_back({Install("OEM bytes below 32 are blanks, those from 128 code page 437",
                             {NamedDisk({{{std::string("\r\0IBM\a", 6) + "\x80\xE1", ""},
                                          {"\x01\x07\x08\x09\x0A\x0D\x1B\x1F", ""},   // BEL, BS, TAB, LF, CR, ESC
                                          {"\xB0\xB1\xB2\xDB\xC9\xCD\xBB\xFF", ""},
                                          {" 1F20 ~ ", ""}}})},
                             Keys("\x1b")),
                     EscapedWith("   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │   IBM Çß │\n"
                                 "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │          │\n"
                                 "   │     2     │ NO   │ BIGDOS │    0 │  300 │    1   │ ░▒▓█╔═╗\u00a0 │\n"
                                 "   │     3     │ NO   │ BIGDOS │    0 │  400 │    1   │  1F20 ~  │\n")});

    cases.push_back({Install("the NT loader's letters in order, adjacent or spread out",
                             {NamedDisk({{{"MSWIN4.1", "NTLDR      "},
                                          {"MSWIN4.1", "Nobody Trusts Large Disks Really"},
                                          {"MSWIN4.1", "NTLRD"},
                                          {"MSWIN4.1", "ntldr"}}})},
                             Keys("\x1b")),
                     EscapedWith("   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.1 │  <- NT4.0 !\n"
                                 "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ MSWIN4.1 │  <- NT4.0 !\n"
                                 "   │     2     │ NO   │ BIGDOS │    0 │  300 │    1   │ MSWIN4.1 │  <- use\n"
                                 "   │     3     │ NO   │ BIGDOS │    0 │  400 │    1   │ MSWIN4.1 │  <- use\n")});

    // Only the exact name counts, and a FAT32 type or the NT loader takes
    // the proposal away; the NT test comes first.
    cases.push_back({Install("other names, FAT32 and FAT32 with the NT loader",
                             {PartitionedDisk({Partition{0, 0x06, Chs(100, 0, 1), PartitionSector("MSWIN4.0", "NTLDR")},
                                               Partition{0, 0x06, Chs(200, 0, 1), PartitionSector("mswin4.1")},
                                               Partition{0, 0x0C, Chs(300, 0, 1), PartitionSector("MSWIN4.1")},
                                               Partition{0, 0x0C, Chs(400, 0, 1), PartitionSector("MSWIN4.1", "NTLDR")}})},
                             Keys("\x1b")),
                     [](const Outcome& outcome) {
                         ExpectTable(outcome,
                                     "   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.0 │\n"
                                     "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ mswin4.1 │\n"
                                     "   │     2     │ NO   │ FAT32  │    0 │  300 │    1   │ MSWIN4.1 │  <- FAT32\n"
                                     "   │     3     │ NO   │ FAT32  │    0 │  400 │    1   │ MSWIN4.1 │  <- NT4.0 !\n");
                         ExpectColours(outcome, {{TableRow(2), " <- FAT32 ", 142, 4},
                                                 {TableRow(3), " <- NT4.0 !", 15, 4}});
                         ExpectEscaped(outcome);
                     }});

    cases.push_back({Install("type 11 with the Windows 95 name is proposed",
                             {PartitionedDisk({Dos(), Osr2(300, 0x0B), Empty(), Empty()})}, Keys("\r\x1b")),
                     [](const Outcome& outcome) {
                         ExpectTable(outcome,
                                     "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
                                     "   │     1     │ NO   │  ????  │    0 │  300 │    1   │ MSWIN4.1 │  <- use\n"
                                     "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
                                     "   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n");
                         EXPECT_NE(outcome.screen.find("PARTITION  1  of HARD DISK  0"), std::string::npos);
                     }});

    // One read for the master boot record and one per partition that is
    // not empty, each after a reset; the CHS bytes go out as stored.
    cases.push_back({Install("reads and resets of a listing",
                             {PartitionedDisk({Partition{0, 0x06, {0, 0xC1, 0xFF}, {}}, Empty(),
                                               Partition{0, 0x06, {1, 0x01, 0x00}, PartitionSector("MSDOS5.0")},
                                               Partition{0, 0x00, {3, 0x05, 0x07}, PartitionSector("MSWIN4.1")}})},
                             Keys("\x1b"), InProcess | DosProgram),
                     [](const Outcome& outcome) {
                         if (!SeesDiskCalls(outcome))
                             return;
                         struct Call {
                             int function, drive, head, cylinder, sector;
                             bool operator==(const Call&) const = default;
                         };
                         std::vector<Call> calls;
                         for (const DiskCall& c : outcome.diskCalls)
                             calls.push_back({c.function, c.drive, c.address.head, c.address.cylinder, c.address.sector});
                         std::vector<Call> expected = {
                             {0x00, 0x80, 0, 0, 0}, {0x02, 0x80, 0, 0x00, 0x01},   // the master boot record
                             {0x00, 0x80, 0, 0, 0}, {0x02, 0x80, 0, 0xFF, 0xC1},   // cylinder 1023
                             {0x00, 0x80, 0, 0, 0}, {0x02, 0x80, 1, 0x00, 0x01},
                         };
                         EXPECT_TRUE(calls == expected) << "BIOS calls: " << calls.size();
                     }});

    cases.push_back({Install("Ctrl-Break during the table ends it after the next piece",
                             {TypicalDisk()}, {AtText("│     1     │", CtrlBreak())}, InProcess | DosProgram),
                     [](const Outcome& outcome) {
                         EXPECT_EQ(outcome.exitCode, 255);
                         EXPECT_NE(outcome.screen.find("\n   │     1     │^C\n"), std::string::npos);
                     }});

    // Without its master boot record the program has no table to show.
    const std::string unreadable = TitleBox() +
                                   "\n"
                                   "  ERROR:  Unable to read the partition table of hard disk 0 !\n"
                                   "          The hard disk does not answer, or its first sector is unreadable.\n"
                                   "\n"
                                   "No changes were made. Aborted.";
    DiskSpec failingDisk = TypicalDisk();
    failingDisk.faults = {FailReadsOf(0)};
    // With no hard disk named the host program does not start.
    for (const Scenario& scenario : {Install("no hard disk answers", {}, {}, InProcess | DosProgram),
                                     Install("the master boot record cannot be read", {failingDisk}, {},
                                             InProcess | DosProgram)})
        cases.push_back({scenario, [unreadable](const Outcome& outcome) {
                             ExpectScreen(outcome, unreadable);
                             EXPECT_EQ(outcome.exitCode, 0);
                             ExpectColours(outcome, {
                                 {4, " ", 7, 0},
                                 {4, " ERROR: ", 14, 4},
                                 {4, " Unable to read the partition table of hard disk 0 !", 12, 0},
                                 {5, "          The hard disk does not answer, or its first sector is unreadable.", 12, 0},
                                 {7, "No changes were made. Aborted.", 7, 0},
                             });
                             if (SeesDiskCalls(outcome)) {
                                 EXPECT_EQ(outcome.Count(0x02), 1) << "nothing is probed";
                             }
                         }});

    // A probe that fails shows no name and proposes nothing, though buffer B
    // still holds the sector of the Windows 95 partition before it.
    DiskSpec failingProbe = PartitionedDisk({Osr2(100), Osr2(200), Empty(), Empty()});
    failingProbe.faults = {FailReadsOf(failingProbe.geometry.Lba(200, 0, 1))};
    struct FailedProbe {
        Scenario scenario;
        std::string rows;
    };
    for (const FailedProbe& probe : std::vector<FailedProbe>{
             {Install("a failed probe shows no name and is no candidate", {failingProbe}, Keys("1\x1b"),
                      InProcess | DosProgram),
              "   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.1 │  <- use\n"
              "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │          │\n"
              "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
              "   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"},
             {Install("probes of a head or sector off the disk fail",
                      {PartitionedDisk({Osr2(100), Partition{0, 0x06, {20, 0x01, 0x00}, {}},
                                        Partition{0, 0x06, {0, 0x00, 0x05}, {}}, Empty()})},
                      Keys("1\x1b")),
              "   │     0     │ NO   │ BIGDOS │    0 │  100 │    1   │ MSWIN4.1 │  <- use\n"
              "   │     1     │ NO   │ BIGDOS │   20 │    0 │    1   │          │\n"
              "   │     2     │ NO   │ BIGDOS │    0 │    5 │    0   │          │\n"
              "   │     3     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"},
         })
        cases.push_back({probe.scenario, [rows = probe.rows](const Outcome& outcome) {
                             ExpectTable(outcome, rows);
                             EXPECT_NE(outcome.screen.find(" Could not identify the partition you selected"),
                                       std::string::npos);
                         }});
    // The run options as the table sees them: -HD:n drops the hint and
    // names the disk it reads, -NORESET drops the resets, -R marks where the
    // saved sector came from.
    Scenario second = Install("-HD:1 lists hard disk 1 without the hint",
                              {PartitionedDisk({Empty(), Empty(), Empty(), Empty()}), TypicalDisk()}, Keys("\x1b"));
    second.arguments = {"-HD:1"};
    cases.push_back({second, [](const Outcome& outcome) {
                         std::string page = TablePage(TypicalRows, false, 1);
                         EXPECT_EQ(outcome.screen.substr(0, page.size()), page);
                         for (const DiskCall& call : outcome.diskCalls)
                             EXPECT_EQ(call.drive, 0x81);
                     }});
    Scenario noReset = Install("-NORESET reads without resets", {TypicalDisk()}, Keys("\x1b"), InProcess | DosProgram);
    noReset.arguments = {"-NORESET"};
    cases.push_back({noReset, [](const Outcome& outcome) {
                         ExpectTable(outcome, TypicalRows);
                         if (SeesDiskCalls(outcome)) {
                             EXPECT_EQ(outcome.Count(0x02), 4);
                             EXPECT_EQ(outcome.Count(0x00), 0);
                         }
                     }});
    Scenario restore = Install("-R marks the recorded partition only", {TypicalDisk()}, Keys("\x1b"));
    restore.arguments = {"-R"};
    restore.files["BOOTSEC.ORI"] = BackupFile(PartitionSector("MSWIN4.1"), 0, 1);
    cases.push_back({restore, [](const Outcome& outcome) {
                         ExpectTable(outcome,
                                     "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
                                     "   │     1     │ NO   │ BIGDOS │    0 │  260 │    1   │ MSWIN4.1 │  <- ori\n"
                                     "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
                                     "   │     3     │ NO   │ EXTDOS │    0 │  800 │    1   │          │\n");
                         EXPECT_NE(outcome.screen.find(
                                       " Please choose partition to restore boot sector to (0..3) -> ESC\n"),
                                   std::string::npos);
                     }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(PartitionTable, PartitionTableCases);
