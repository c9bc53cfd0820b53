// The host program's command line, read as Linux disk tools read theirs:
// host options (--name VALUE or --name=VALUE) anywhere, "--" ending them,
// every other word an argument for the program, in the order given.
#pragma once

#include <string>
#include <vector>
#include "platform/host/disks/disks.h"
#include "platform/host/session.h"

struct HostOptions {
    HostDiskOptions disks;
    bool help = false, version = false, list = false, dryRun = false;
    bool check = false, json = false;     // --check, and its report as JSON
    ScriptAnswers answers;
    std::string backupPath;               // --backup, UTF-8; empty: BOOTSEC.ORI here
    std::vector<std::string> arguments;   // the program's own, as typed
};

// False, with a one-line problem, for an unknown or faulty host option, an
// option that answers a question without --yes, and more program arguments
// than the program counts (255).
bool ReadHostOptions(int argc, char** argv, HostOptions& options, std::string& problem);
// Whether a run without a disk makes sense: only for a help word, which
// the program answers before it reaches a disk.
bool RunsWithoutDisk(const HostOptions& options);

extern const char HostHelp[];         // --help
extern const char MissingDiskUsage[]; // standard error, when no --disk is given
