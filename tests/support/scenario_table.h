// One table of scenarios, three runs: SCENARIO_TABLE(Suite, Cases) makes a
// test per case and run kind, named Suite/<Run>_<case>.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include "support/scenario.h"

using Check = std::function<void(const Outcome&)>;

struct ScenarioCase {
    Scenario scenario;
    Check check;
};

// gtest shows a case by its name.
inline void PrintTo(const ScenarioCase& scenarioCase, std::ostream* out) { *out << scenarioCase.scenario.name; }

using ScenarioRun = std::tuple<RunKind, ScenarioCase>;

// Each case paired with each of the runs that can stage it: a case that
// one run cannot stage is not a test of that run, not a skip.
std::vector<ScenarioRun> StagedRuns(std::initializer_list<RunKind> runs, const std::vector<ScenarioCase>& cases);

// Runs the case on that kind of run and checks it; skipped where the run
// is not available on this machine.
void RunScenarioCase(RunKind run, const ScenarioCase& scenarioCase);
std::string ScenarioTestName(const testing::TestParamInfo<ScenarioRun>& info);

// ---- checks ----------------------------------------------------------------
// The attribute byte for a colour pair, as the console forms it.
uint8_t Colour(int foreground, int background);

// Each cell of `text`, found on screen row `row`, has the colour pair.
struct ColourCheck {
    int row;
    std::string text;
    int foreground, background;
    int occurrence = 1;     // the n-th occurrence on that row
};
void ExpectColours(const Outcome& outcome, const std::vector<ColourCheck>& checks);
// The first screen row (0-24) whose cells show text; -1 when none does or
// the run shows text only.
int RowShowing(const Outcome& outcome, const std::string& text);

// The three rows of the title box, each ended by a line feed.
std::string TitleBox();

// The final screen's rows, compared as one literal (rows trimmed).
void ExpectScreen(const Outcome& outcome, const std::string& expected);

// Every disk image holds exactly what the scenario put on it.
void ExpectDisksUnchanged(const Scenario& scenario, const Outcome& outcome);

// Under the sanitizers the host side runs again, but TESSARK.COM is the
// same binary as in the plain build: its emulator runs are not repeated.
#ifdef TESSARK_SANITIZED_TESTS
#define SCENARIO_RUNS {InProcess, HostBinary}
#else
#define SCENARIO_RUNS {InProcess, HostBinary, DosProgram}
#endif

// A table whose cases only TESSARK.COM can stage has no tests under the
// sanitizers, which gtest must not count as a forgotten table.
#define SCENARIO_TABLE(Suite, Cases)                                                          \
    class Suite : public testing::TestWithParam<ScenarioRun> {};                              \
    TEST_P(Suite, Run) { RunScenarioCase(std::get<0>(GetParam()), std::get<1>(GetParam())); } \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite);                                     \
    INSTANTIATE_TEST_SUITE_P(Runs, Suite, testing::ValuesIn(StagedRuns(SCENARIO_RUNS, Cases())), \
                             ScenarioTestName)
