// The core on the scripted PC, in this process. RunInProcess starts each run
// in a child process, so it begins from the program's own start values; a
// caller that runs the core here again must put the core's program-wide
// state back to those values itself.
#pragma once

#include <string>
#include <vector>
#include "support/scenario.h"

// What the scripted PC saw of a run beyond its Outcome.
struct ScriptedRun {
    std::vector<std::string> screenAtWrite;   // the screen's text at each disk write
};

// One run of the program (or of body, which should end it) on scenario's PC
// with the workspace's disks, in its directory; returns when the program
// ends. Fills outcome but for the disks and files after (Workspace::Collect).
void RunOnScriptedPc(const Scenario& scenario, const Workspace& workspace, void (*body)(),
                     Outcome& outcome, ScriptedRun* seen = nullptr);
