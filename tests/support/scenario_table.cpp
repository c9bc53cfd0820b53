// Running a scenario case on one kind of run, and the shared checks.
#include "support/scenario_table.h"

#include <cstdio>
#include <cstring>
#include "platform/host/terminal/cp437.h"
#include "build_settings.h"

namespace {
const char* RunName(RunKind run)
{
    switch (run) {
    case InProcess: return "InProcess";
    case HostBinary: return "Host";
    case DosProgram: return "Dos";
    default: return "Unknown";
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Cell index of the n-th occurrence of text on a row of the final screen.
int FindOnRow(const Outcome& outcome, int row, const std::string& text, int occurrence)
{
    std::string characters;
    for (int c = 0; c < 80; ++c)
        characters += char(outcome.cells.at(row * 80 + c) & 0xFF);
    std::string wanted = Cp437FromUtf8(text);
    size_t at = std::string::npos;
    for (int n = 0; n < occurrence; ++n)
        at = characters.find(wanted, at == std::string::npos ? 0 : at + 1);
    return at == std::string::npos ? -1 : int(at);
}
}  // namespace

std::vector<ScenarioRun> StagedRuns(std::initializer_list<RunKind> runs, const std::vector<ScenarioCase>& cases)
{
    std::vector<ScenarioRun> staged;
    for (RunKind run : runs)
        for (const ScenarioCase& scenarioCase : cases)
            if (scenarioCase.scenario.runs & run)
                staged.emplace_back(run, scenarioCase);
    return staged;
}

void RunScenarioCase(RunKind run, const ScenarioCase& scenarioCase)
{
    const Scenario& scenario = scenarioCase.scenario;
    ASSERT_TRUE(scenario.runs & run) << "a case was paired with a run that cannot stage it";
    Outcome outcome = run == InProcess    ? RunInProcess(scenario)
                      : run == HostBinary ? RunHostBinary(scenario)
                                          : RunDosProgram(scenario);
    if (outcome.failure.rfind("not available", 0) == 0)
        GTEST_SKIP() << outcome.failure;
    ASSERT_EQ(outcome.failure, "");
    SCOPED_TRACE("transcript:\n" + outcome.transcript + outcome.standardOutput);
    scenarioCase.check(outcome);
}

std::string ScenarioTestName(const testing::TestParamInfo<ScenarioRun>& info)
{
    char number[8];
    std::snprintf(number, sizeof number, "_%02zu_", info.index % 100);
    std::string name = std::string(RunName(std::get<0>(info.param))) + number;
    for (char c : std::get<1>(info.param).scenario.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

uint8_t Colour(int foreground, int background)
{
    uint8_t attribute = uint8_t(foreground & 0x0F);
    if (foreground > 15)
        attribute |= 0x80;
    return uint8_t(attribute | (background & 7) << 4);
}

void ExpectColours(const Outcome& outcome, const std::vector<ColourCheck>& checks)
{
    if (outcome.cells.empty())
        return;   // this run shows text only
    for (const ColourCheck& check : checks) {
        int at = FindOnRow(outcome, check.row, check.text, check.occurrence);
        ASSERT_GE(at, 0) << "\"" << check.text << "\" is not on row " << check.row;
        int length = int(Cp437FromUtf8(check.text).size());
        for (int c = at; c < at + length; ++c)
            EXPECT_EQ(int(outcome.Attribute(c, check.row)), int(Colour(check.foreground, check.background)))
                << "colour of column " << c << " in \"" << check.text << "\" on row " << check.row;
    }
}

int RowShowing(const Outcome& outcome, const std::string& text)
{
    for (int row = 0; row < 25 && !outcome.cells.empty(); ++row)
        if (FindOnRow(outcome, row, text, 1) >= 0)
            return row;
    return -1;
}

std::string TitleBox()
{
    std::string line;
    for (int i = 0; i < 71; ++i)
        line += "─";
    std::string title = "TESSARK " TESSARK_VERSION " - FAT16 boot sector that starts WINBOOT.SYS or IO.SYS";
    size_t left = (71 - title.size()) / 2;
    return "   ┌" + line + "┐\n   │" + std::string(left, ' ') + title +
           std::string(71 - title.size() - left, ' ') + "│\n   └" + line + "┘\n";
}

void ExpectScreen(const Outcome& outcome, const std::string& expected)
{
    std::vector<std::string> want = Lines(expected), got = Lines(outcome.screen);
    EXPECT_EQ(got, want) << "final page:\n" << outcome.screen;
}

void ExpectDisksUnchanged(const Scenario& scenario, const Outcome& outcome)
{
    ASSERT_EQ(outcome.disksAfter.size(), scenario.disks.size());
    for (size_t n = 0; n < scenario.disks.size(); ++n) {
        std::map<uint32_t, Sector> before;
        for (const auto& [lba, sector] : scenario.disks[n].sectors)
            if (sector != Sector{})
                before[lba] = sector;
        EXPECT_TRUE(outcome.disksAfter[n] == before) << "disk " << n << " changed";
    }
}
