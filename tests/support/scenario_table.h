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

// Runs the case on that kind of run and checks it; skipped where the
// scenario cannot be staged or the run is not available.
void RunScenarioCase(RunKind run, const ScenarioCase& scenarioCase);
std::string ScenarioTestName(const testing::TestParamInfo<std::tuple<RunKind, ScenarioCase>>& info);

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

// The three rows of the title box, each ended by a line feed.
std::string TitleBox();

// The final screen's rows, compared as one literal (rows trimmed).
void ExpectScreen(const Outcome& outcome, const std::string& expected);

// Every disk image holds exactly what the scenario put on it.
void ExpectDisksUnchanged(const Scenario& scenario, const Outcome& outcome);

// Under the sanitizers the host side runs again, but TESSARK.COM is the
// same binary as in the plain build: its emulator runs are not repeated.
#ifdef TESSARK_SANITIZED_TESTS
#define SCENARIO_RUNS testing::Values(InProcess, HostBinary)
#else
#define SCENARIO_RUNS testing::Values(InProcess, HostBinary, DosProgram)
#endif

#define SCENARIO_TABLE(Suite, Cases)                                                        \
    class Suite : public testing::TestWithParam<std::tuple<RunKind, ScenarioCase>> {};     \
    TEST_P(Suite, Run) { RunScenarioCase(std::get<0>(GetParam()), std::get<1>(GetParam())); } \
    INSTANTIATE_TEST_SUITE_P(Runs, Suite,                                                     \
                             testing::Combine(SCENARIO_RUNS, testing::ValuesIn(Cases())),   \
                             ScenarioTestName)
