// The fuzz target: one whole run of the program on the scripted PC per
// input (disks, files, faults, arguments and keys from its bytes), checked
// against the rules every run must keep. A broken rule is reported with the
// scenario and the run's screens, and ends the fuzzer (the input is kept).
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "dialogue/run_state.h"
#include "console/console.h"
#include "fuzz/core_state.h"
#include "fuzz/fuzz_scenario.h"
#include "fuzz/run_checks.h"
#include "support/scripted_pc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Each run makes its disks and current directory afresh: in memory where it can.
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
    SaveCoreState();
    struct {
        const char* name;
        const void* at;
        size_t size;
    } const variables[] = {{"RunOptions", &RunOptions, sizeof RunOptions},
                           {"BufferA", BufferA, sizeof BufferA},
                           {"BufferB", BufferB, sizeof BufferB},
                           {"PartitionSlots", PartitionSlots, sizeof PartitionSlots},
                           {"ChosenPartition", &ChosenPartition, 1},
                           {"AbnormalSector", &AbnormalSector, 1},
                           {"BootTemplate", BootTemplate, sizeof BootTemplate},
                           {"LastKey", &LastKey, 1}};
    for (const auto& variable : variables)
        if (!CoreStateHolds(variable.at, variable.size)) {
            std::fprintf(stderr, "the core's %s lies outside the state put back before each run\n", variable.name);
            std::abort();
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scenario scenario = ScenarioFromBytes(data, size);
    Workspace workspace(scenario);
    Outcome outcome;
    ScriptedRun seen;
    RestoreCoreState();
    RunOnScriptedPc(scenario, workspace, nullptr, outcome, &seen);
    RestoreCoreState();   // the checks build the expected sectors from the carried template
    workspace.Collect(scenario, outcome);
    std::string fault = CheckRun(scenario, outcome, seen);
    if (std::getenv("TESSARK_FUZZ_SHOW"))   // to look at the runs of given inputs
        std::fprintf(stderr, "%s", Describe(scenario, outcome).c_str());
    if (!fault.empty()) {
        std::fprintf(stderr, "\n==== broken rule: %s\n%s", fault.c_str(), Describe(scenario, outcome).c_str());
        std::abort();
    }
    return 0;
}
