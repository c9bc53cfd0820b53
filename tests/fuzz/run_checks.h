// What every run must leave behind, whatever the disks, files, keys and
// arguments: at most the chosen partition's first sector written, once,
// after a Yes to the final question, with the bytes that belong there; the
// backup file untouched or holding that partition's old sector and its two
// numbers; every other file as it was; no success reported for a failure.
#pragma once

#include <string>
#include "support/scenario.h"
#include "support/scripted_pc.h"

// The first broken rule, in words; empty when the run kept them all.
std::string CheckRun(const Scenario& scenario, const Outcome& outcome, const ScriptedRun& seen);

// The scenario and what the run showed, for the report of a broken rule.
std::string Describe(const Scenario& scenario, const Outcome& outcome);
