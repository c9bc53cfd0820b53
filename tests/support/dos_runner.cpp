// The DOS run: TESSARK.COM in the PC emulator.
#include "harness/dos_machine.h"

#ifndef TESSARK_COM
#error "the tests need the path of build/TESSARK.COM"
#endif

Outcome RunDosProgram(const Scenario& scenario)
{
    MachineOptions options;
    options.videoMode = scenario.videoMode;
    MachineRun run = RunComProgram(TESSARK_COM, scenario, options);
    run.outcome.videoMode = run.videoMode;
    return run.outcome;
}
