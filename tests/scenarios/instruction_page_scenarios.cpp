// The start of every install run: the title box, the instruction page and
// its press-C question.
#include "build_settings.h"
#include "support/scenario_table.h"

namespace {
// The page as it stands when the question is put, one line per screen row.
const std::string PageAtQuestion = "   (for latest version visit " TESSARK_WEB_ADDRESS ")" R"(


  >   Please read and follow the INSTRUCTIONS given in  TESSARK.DOC  !


  >   Your system should now have Windows 95 OEM Release 2 installed with

      either:  1   an old DOS 6.xx that was there before Windows 95

      or:      2   a DOS 6.xx that was copied to the disk "by hand"
                   (see TESSARK.DOC for instructions).


  >   Then you should have booted your system with a boot disk
      and run this program from there.


 If all this is true you may now press <C> to continue, any other key to exit.

 -> )";

// After "Exit" the page has scrolled by two rows; the transcript keeps them.
void ExpectExitScreen(const Outcome& outcome)
{
    ExpectScreen(outcome, TitleBox() + PageAtQuestion + "Exit\n\nNo changes were made. Aborted.");
    EXPECT_EQ(outcome.exitCode, 0);
    // Rows as they stand on the final screen, two rows up from where they were written.
    ExpectColours(outcome, {
        {0, "└", 11, 1},
        {1, "(for latest version visit " TESSARK_WEB_ADDRESS ")", 2, 0},
        {4, " ", 10, 0},
        {4, " > ", 14, 4},
        {4, "  Please read and follow the INSTRUCTIONS given in ", 14, 0},
        {4, " TESSARK.DOC ", 14, 4},
        {4, " ! ", 14, 0},
        {7, " > ", 14, 4},
        {7, "  Your system should now have Windows 95 OEM Release 2 installed with", 10, 0},
        {9, "      either: ", 10, 0},
        {9, " 1 ", 14, 4},
        {9, "  an old DOS 6.xx that was there before Windows 95", 10, 0},
        {11, "      or:     ", 10, 0},
        {11, " 2 ", 14, 4},
        {11, "  a DOS 6.xx that was copied to the disk \"by hand\"", 10, 0},
        {12, "                   (see ", 10, 0},
        {12, "TESSARK.DOC", 14, 0},
        {12, " for instructions).", 10, 0},
        {15, " > ", 14, 4},
        {15, "  Then you should have booted your system with a boot disk", 10, 0},
        {16, "      and run this program from there.", 10, 0},
        {19, " If all this is true you may now press <C> to continue, any other key to exit.", 15, 0},
        {21, " -> Exit", 15, 0},
        {23, "No changes were made. Aborted.", 7, 0},
    });
}

// "C" leaves the page without an echo and clears the screen for the title box.
void ExpectContinued(const Outcome& outcome)
{
    std::string page = TitleBox() + PageAtQuestion;
    page.pop_back();   // the transcript trims the blank after " ->"
    EXPECT_NE(outcome.transcript.find(page + "\n\f\n" + TitleBox()), std::string::npos);
    EXPECT_EQ(outcome.transcript.find("Exit"), std::string::npos);
}

Scenario Run(std::string name, std::vector<KeyEvent> keys, unsigned runs = AllRuns)
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.keys = std::move(keys);
    scenario.runs = runs;
    return scenario;
}

std::vector<ScenarioCase> InstructionPageCases()
{
    std::vector<ScenarioCase> cases;
    // With no hard disk named the host program does not start.
    for (char c : std::string("cC"))
        cases.push_back({Run(std::string("continues on ") + c, {Key(c)}, InProcess | DosProgram), ExpectContinued});
    struct OtherKey {
        const char* name;
        KeyEvent key;
        unsigned runs;
    };
    for (const OtherKey& other : std::vector<OtherKey>{
             {"x", Key('x'), AllRuns},
             {"Y", Key('Y'), AllRuns},
             {"Enter", Key('\r'), AllRuns},
             {"Esc", Key(27), AllRuns},
             {"Ctrl-C as a key", Key(3), AllRuns},
             {"F1", ScanKey(0x3B00), InProcess | DosProgram},
         })
        cases.push_back({Run(std::string("exits on ") + other.name, {other.key}, other.runs),
                         [](const Outcome& outcome) {
                             ExpectExitScreen(outcome);
                             EXPECT_TRUE(outcome.filesAfter.empty());
                         }});
    cases.push_back({Run("a key waiting before the question answers it",
                         {AtText("INSTRUCTIONS", Key('x'))}, InProcess | DosProgram),
                     ExpectExitScreen});
    cases.push_back({Run("the first of keys typed together answers", {Key('x'), Together(Key('c'))},
                         InProcess | DosProgram),
                     ExpectExitScreen});
    cases.push_back({Run("Ctrl-Break during the page", {AtText("Your system", CtrlBreak())},
                         InProcess | DosProgram),
                     [](const Outcome& outcome) {
                         EXPECT_EQ(outcome.exitCode, 255);
                         EXPECT_NE(outcome.screen.find("installed with\n^C\n"), std::string::npos);
                         EXPECT_EQ(outcome.screen.find("If all this is true"), std::string::npos);
                     }});
    cases.push_back({Run("Ctrl-Break at the question takes effect at the echo", {CtrlBreak()},
                         InProcess | DosProgram),
                     [](const Outcome& outcome) {
                         EXPECT_EQ(outcome.exitCode, 255);
                         EXPECT_NE(outcome.screen.find("\n -> Exit^C\n"), std::string::npos);
                         EXPECT_EQ(outcome.screen.find("No changes were made."), std::string::npos);
                     }});
    // The console writes 80 columns: a 40-column text mode gives way to mode 3.
    for (uint8_t before : {0, 1, 2, 7}) {
        Scenario scenario = Run("video mode " + std::to_string(before) + " at the start", {Key('x')}, InProcess | DosProgram);
        scenario.videoMode = before;
        uint8_t after = before <= 1 ? 3 : before;
        cases.push_back({scenario, [after](const Outcome& outcome) {
                             ExpectExitScreen(outcome);
                             EXPECT_EQ(outcome.videoMode, after);
                         }});
    }
    cases.push_back({Run("the end of the keys acts as Ctrl-Break", {}, InProcess | HostBinary),
                     [](const Outcome& outcome) {
                         EXPECT_EQ(outcome.exitCode, 255);
                         EXPECT_NE(outcome.screen.find("\n -> ^C\n"), std::string::npos);
                     }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(InstructionPage, InstructionPageCases);
