// The choice of a partition in an install run: the proposal, the keys the
// prompt takes and ignores, the refusals, the warnings, the emphasis of
// the proceed question and its answers.
#include "scenarios/partition_fixtures.h"
#include "support/scenario_table.h"

using namespace partitions;

namespace {
// Windows 95 on partitions 1 and 3: partition 1 is proposed.
DiskSpec TwoCandidates()
{
    return PartitionedDisk({Dos(), Osr2(200), Partition{0, 0x06, Chs(400, 0, 1), PartitionSector("MSDOS5.0")}, Osr2(600)});
}
const std::string TwoCandidatesRows =
    "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
    "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ MSWIN4.1 │  <- use\n"
    "   │     2     │ NO   │ BIGDOS │    0 │  400 │    1   │ MSDOS5.0 │\n"
    "   │     3     │ NO   │ BIGDOS │    0 │  600 │    1   │ MSWIN4.1 │  <- use\n";

// Nothing to propose: an older Windows 95, an empty slot and FAT32.
DiskSpec NoCandidate()
{
    return PartitionedDisk({Dos(), Partition{0, 0x06, Chs(200, 0, 1), PartitionSector("MSWIN4.0")}, Empty(),
                            Partition{0, 0x0C, Chs(600, 0, 1), PartitionSector("MSWIN4.1")}});
}
const std::string NoCandidateRows =
    "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
    "   │     1     │ NO   │ BIGDOS │    0 │  200 │    1   │ MSWIN4.0 │\n"
    "   │     2     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
    "   │     3     │ NO   │ FAT32  │    0 │  600 │    1   │ MSWIN4.1 │  <- FAT32\n";

// Windows 95 on partition 2, and one that NT 4.0 has taken over on 3.
DiskSpec WithNtLoader() { return PartitionedDisk({Dos(), Empty(), Osr2(400), Osr2(600, 0x06, "NTLDR")}); }
const std::string WithNtLoaderRows =
    "   │     0     │ YES  │ BIGDOS │    1 │    0 │    1   │ MSDOS5.0 │\n"
    "   │     1     │ NO   │ -NONE- │    0 │    0 │    0   │          │\n"
    "   │     2     │ NO   │ BIGDOS │    0 │  400 │    1   │ MSWIN4.1 │  <- use\n"
    "   │     3     │ NO   │ BIGDOS │    0 │  600 │    1   │ MSWIN4.1 │  <- NT4.0 !\n";

const std::string Prompt = " Please choose partition to install the new boot sector (0..3) -> ";
const std::string Caution = "  CAUTION:  Unable to auto-identify the correct partition !\n\n";

std::string Declined(const std::string& emphasis = "")
{
    return "  Do you want to proceed (y/N) " + emphasis + "  -> No\n\nNo changes were made. Aborted.";
}

std::string Picked(int partition)
{
    return "  You have chosen: PARTITION  " + std::to_string(partition) + "  of HARD DISK  0\n\n";
}

// The whole final screen: the table, then what the choice wrote below it.
Check Screen(const std::string& rows, const std::string& below, std::vector<ColourCheck> colours = {})
{
    return [=](const Outcome& outcome) {
        ExpectScreen(outcome, TablePage(rows) + below);
        EXPECT_EQ(outcome.exitCode, 0);
        ExpectColours(outcome, colours);
    };
}

// The proceed question was answered Yes and the title box drawn again.
void ExpectProceeded(const Outcome& outcome, int partition)
{
    EXPECT_NE(outcome.transcript.find(Picked(partition) + "  Do you want to proceed (y/N)   -> Yes\n\f\n" + TitleBox()),
              std::string::npos);
}

std::vector<ScenarioCase> PartitionChoiceCases()
{
    std::vector<ScenarioCase> cases;

    cases.push_back({Install("Enter takes the first of two candidates", {TwoCandidates()}, Keys("\rn")),
                     Screen(TwoCandidatesRows, Prompt + "1\n\n" + Picked(1) + Declined(),
                            {{14, Prompt, 15, 0},
                             {14, "1", 10, 0},
                             {16, "  You have chosen: ", 15, 0},
                             {16, "PARTITION ", 10, 0},
                             {16, " 1 ", 0, 2},
                             {16, " of ", 15, 0},
                             {16, "HARD DISK ", 10, 0},
                             {16, " 0 ", 0, 2},
                             {18, "  Do you want to proceed (y/N)   -> ", 15, 0},
                             {18, "No", 10, 0},
                             {20, "No changes were made. Aborted.", 7, 0}})});

    // The page scrolls by two rows at the end; the colours are checked
    // where the rows stand on the final screen.
    cases.push_back({Install("no candidate: a caution, Enter ignored", {NoCandidate()}, Keys("\r1n")),
                     Screen(NoCandidateRows,
                            Caution + Prompt + "1\n\n"
                                "  WARNING:  Could not identify the partition you selected as a valid\n"
                                "            install partition of Windows 95 OEM Release 2 !\n\n" +
                                Picked(1) + Declined(" Data may be lost ! "),
                            {{12, " ", 7, 0},
                             {12, " CAUTION: ", 14, 6},
                             {12, " Unable to auto-identify the correct partition !", 12, 0},
                             {16, " WARNING: ", 14, 4},
                             {16, " Could not identify the partition you selected as a valid", 12, 0},
                             {17, "            install partition of Windows 95 OEM Release 2 !", 12, 0},
                             {21, " Data may be lost ! ", 142, 4},
                             {21, "  -> ", 15, 0}})});

    cases.push_back({Install("Enter on the proposed 2 goes on with 2", {WithNtLoader()}, Keys("\rn")),
                     Screen(WithNtLoaderRows, Prompt + "2\n\n" + Picked(2) + Declined())});

    cases.push_back({Install("the NT loader's partition: its warning and emphasis", {WithNtLoader()}, Keys("3n")),
                     Screen(WithNtLoaderRows,
                            Prompt + "3\n\n"
                                "  WARNING:  The partition you selected contains the Windows(R) NT 4.0 boot\n"
                                "            loader. If you continue you will no longer be able to use NT 4.0 !\n\n" +
                                Picked(3) + Declined(" NT 4.0 will be lost ! "),
                            {{16, " WARNING: ", 14, 4},
                             {16, " The partition you selected contains the Windows(R) NT 4.0 boot", 12, 0},
                             {17, "            loader. If you continue you will no longer be able to use NT 4.0 !", 12, 0},
                             {21, "  Do you want to proceed (y/N) ", 15, 0},
                             {21, " NT 4.0 will be lost ! ", 142, 4},
                             {21, "  -> ", 15, 0}})});

    cases.push_back({Install("a partition the table does not propose", {TwoCandidates()}, Keys("2n")),
                     [](const Outcome& outcome) {
                         EXPECT_NE(outcome.screen.find(Prompt + "2\n\n  WARNING:  Could not identify"), std::string::npos);
                         EXPECT_NE(outcome.screen.find(Picked(2) + Declined(" Data may be lost ! ")), std::string::npos);
                     }});

    cases.push_back({Install("Esc over the proposed digit", {TwoCandidates()}, Keys("\x1b")),
                     Screen(TwoCandidatesRows, Prompt + "ESC\n\nNo changes were made. Aborted.",
                            {{14, "ESC", 10, 0}, {16, "No changes were made. Aborted.", 7, 0}})});

    cases.push_back({Install("an empty partition is refused", {WithNtLoader()}, Keys("1")),
                     Screen(WithNtLoaderRows,
                            Prompt + "1\n\n  ERROR:  An empty partition cannot be used !!\n\nNo changes were made. Aborted.",
                            {{16, " ", 7, 0},
                             {16, " ERROR: ", 14, 4},
                             {16, " An empty partition cannot be used !!", 12, 0},
                             {18, "No changes were made. Aborted.", 7, 0}})});

    cases.push_back({Install("a FAT32 partition is refused", {NoCandidate()}, Keys("3")),
                     Screen(NoCandidateRows,
                            Caution + Prompt +
                                "3\n\n  ERROR:  A Windows(R)95 FAT32 partition cannot be used !!\n\n"
                                "No changes were made. Aborted.",
                            {{18, " ERROR: ", 14, 4},
                             {18, " A Windows(R)95 FAT32 partition cannot be used !!", 12, 0}})});

    // Nothing is echoed for a key the prompt does not take.
    struct Ignored {
        const char* name;
        std::vector<KeyEvent> keys;
        unsigned runs;
    };
    for (const Ignored& ignored : std::vector<Ignored>{
             {"digits 4-9, letters and Enter without a proposal", Keys("\r456789aAzZ -"), AllRuns},
             {"function and cursor keys", {ScanKey(0x3B00), ScanKey(0x48E0), ScanKey(0x4800)}, InProcess | DosProgram},
         }) {
        std::vector<KeyEvent> keys = ignored.keys;
        keys.push_back(Key('0'));
        keys.push_back(Key('n'));
        cases.push_back({Install(std::string("ignored: ") + ignored.name, {NoCandidate()}, keys, ignored.runs),
                         [](const Outcome& outcome) {
                             EXPECT_NE(outcome.screen.find(Caution + Prompt + "0\n\n  WARNING: "), std::string::npos);
                             EXPECT_NE(outcome.screen.find(Picked(0)), std::string::npos);
                         }});
    }

    struct Answer {
        const char* name;
        KeyEvent key;
        bool proceeds;
    };
    for (const Answer& answer : std::vector<Answer>{{"Y", Key('Y'), true},
                                                    {"y", Key('y'), true},
                                                    {"N", Key('N'), false},
                                                    {"Enter", Key('\r'), false},
                                                    {"Esc", Key(27), false},
                                                    {"x", Key('x'), false}})
        cases.push_back({Install(std::string("proceed question answered ") + answer.name, {TwoCandidates()},
                                 {Key('\r'), answer.key, Key('n')}),   // n: the run ends at the next question
                         [proceeds = answer.proceeds](const Outcome& outcome) {
                             if (proceeds)
                                 ExpectProceeded(outcome, 1);
                             else
                                 EXPECT_NE(outcome.screen.find(Picked(1) + Declined()), std::string::npos);
                         }});

    cases.push_back({Install("keys typed while the table is drawn are discarded", {TwoCandidates()},
                             {AtText("Partition table", Key('3')), Key('\r'), Key('n')}, InProcess | DosProgram),
                     [](const Outcome& outcome) {
                         EXPECT_NE(outcome.screen.find(Prompt + "1\n\n" + Picked(1)), std::string::npos);
                     }});

    cases.push_back({Install("a key typed before the proceed question answers it", {TwoCandidates()},
                             {Key('3'), AtText("You have chosen", Key('y')), Key('n')}, InProcess | DosProgram),
                     [](const Outcome& outcome) { ExpectProceeded(outcome, 3); }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(PartitionChoice, PartitionChoiceCases);
