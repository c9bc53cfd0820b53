// The command line: help words, the switches, -HD:n and faulty arguments,
// all read below the title box before anything else happens.
#include "support/scenario_table.h"

namespace {
const std::string Usage = R"( Usage: TESSARK <-N> <-R> <-HD:n>
        -N .. do not backup old boot sector
        -R .. restore boot sector from BOOTSEC.ORI to original location
        -HD:n..use hard disk No <n>, n=0..3 (default: 0)

        -NORESET .. do not reset disk before reading/writing
)";

// The screen below the three rows of the title box.
std::string BelowTitleBox(const Outcome& outcome)
{
    size_t at = 0;
    for (int row = 0; row < 3 && at != std::string::npos; ++row)
        at = outcome.screen.find('\n', at + (row > 0));
    return at == std::string::npos ? "" : outcome.screen.substr(at + 1);
}

Scenario Run(std::string name, std::vector<std::string> arguments, std::vector<KeyEvent> keys = {},
             size_t disks = 0)
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.arguments = std::move(arguments);
    scenario.keys = std::move(keys);
    scenario.disks.resize(disks);
    return scenario;
}

Check EndsWith(std::string expected)
{
    return [expected](const Outcome& outcome) {
        EXPECT_EQ(BelowTitleBox(outcome), expected);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.Count(0x02) + outcome.Count(0x03) + outcome.Count(0x00), 0) << "no disk is read";
    };
}

// The run goes on to the instruction page, answered with "x".
void ReachesTheInstructionPage(const Outcome& outcome)
{
    EXPECT_NE(outcome.screen.find("Please read and follow the INSTRUCTIONS"), std::string::npos);
    EXPECT_NE(outcome.screen.find(" -> Exit"), std::string::npos);
    EXPECT_EQ(outcome.exitCode, 0);
}

std::vector<ScenarioCase> RunOptionsCases()
{
    std::vector<ScenarioCase> cases;
    for (const char* word : {"HELP", "help", "Help", "-?", "/?", "-H", "/h", "?"})
        cases.push_back({Run(std::string("help word ") + word, {word}), EndsWith("\n" + Usage)});
    cases.push_back({Run("a help word ends the run before later arguments", {"-?", "-X"}), EndsWith("\n" + Usage)});
    for (const char* other : {"-X", "/x", "-HELP", "HELP2", "--", "-hd"})
        cases.push_back({Run(std::string("unrecognised ") + other, {other, "-?"}),
                         [other](const Outcome& outcome) {
                             std::string shown = other;
                             for (char& c : shown)
                                 c = char(std::toupper(c));
                             if (shown[0] == '/')
                                 shown[0] = '-';
                             EndsWith("Unrecognised argument : " + shown + "\n\n\n\n" + Usage)(outcome);
                         }});
    for (const char* argument : {"-HD:", "-HD:12", "/hd:"})
        cases.push_back({Run(std::string("missing argument in ") + argument, {argument}),
                         EndsWith("\n Missing argument in -HD:n !\n\n\n" + Usage)});
    cases.push_back({Run("-HD:A is hard disk 17", {"-HD:A"}, {}, 2),
                     [](const Outcome& outcome) {
                         EndsWith("\n Hard disk 17 not found !  Aborted.\n")(outcome);
                         if (SeesDiskCalls(outcome)) {
                             ASSERT_EQ(outcome.diskCalls.size(), 1u);
                             EXPECT_EQ(outcome.diskCalls[0].function, 0x10);
                             EXPECT_EQ(outcome.diskCalls[0].drive, 0x91);
                         }
                     }});
    cases.push_back({Run("-HD:2 with two disks", {"-hd:2"}, {}, 2),
                     EndsWith("\n Hard disk 2 not found !  Aborted.\n")});
    cases.push_back({Run("an earlier -HD:n is tested before a later fault", {"-HD:5", "-X"}, {}, 1),
                     EndsWith("\n Hard disk 5 not found !  Aborted.\n")});
    for (const char* argument : {"/hd:1", "-hd:1", "-HD:1"})
        cases.push_back({Run(std::string("accepted ") + argument, {argument}, {Key('x')}, 2),
                         [](const Outcome& outcome) {
                             ReachesTheInstructionPage(outcome);
                             if (SeesDiskCalls(outcome)) {
                                 ASSERT_EQ(outcome.diskCalls.size(), 1u) << "tested once, no reset";
                                 EXPECT_EQ(outcome.diskCalls[0].function, 0x10);
                                 EXPECT_EQ(outcome.diskCalls[0].drive, 0x81);
                             }
                         }});
    for (const char* argument : {"-N", "-P", "-NORESET", "/norESET", "-p"})
        cases.push_back({Run(std::string("accepted ") + argument, {argument, argument}, {Key('x')}),
                         ReachesTheInstructionPage});
    cases.push_back({Run("-R -N is a restore", {"-R", "-N"}),
                     [](const Outcome& outcome) {
                         EXPECT_NE(outcome.screen.find("Restoring old boot sector"), std::string::npos);
                         EXPECT_EQ(outcome.transcript.find("INSTRUCTIONS"), std::string::npos);
                         EXPECT_EQ(outcome.exitCode, 0);
                     }});
    // Numbers of 128 or more have no BIOS drive: not there, and the BIOS is
    // not asked (128 would be diskette drive 00h, 241 drive 71h).
    for (auto [argument, number] : std::vector<std::pair<const char*, int>>{{"-HD:░", 128}, {"-HD:!", 241}})
        cases.push_back({Run(std::string(argument) + " is hard disk " + std::to_string(number), {argument}, {}, 1),
                         [number](const Outcome& outcome) {
                             EndsWith("\n Hard disk " + std::to_string(number) + " not found !  Aborted.\n")(outcome);
                             if (SeesDiskCalls(outcome)) {
                                 EXPECT_TRUE(outcome.diskCalls.empty()) << "no BIOS call";
                             }
                         }});
    cases.push_back({Run("an umlaut argument is upper-cased", {"-hd:ä"}),
                     EndsWith("\n Hard disk 94 not found !  Aborted.\n")});
    return cases;
}
}  // namespace

SCENARIO_TABLE(RunOptions, RunOptionsCases);
