// The host program's command line, read as Linux disk tools read theirs:
// host options (--name VALUE or --name=VALUE) anywhere, "--" ending them,
// every other word an argument for the program, in the order given.
#pragma once

#include <string>
#include <vector>
#include "platform/host/disks/disks.h"
#include "platform/host/cli/answers.h"

struct HostOptions {
    HostDiskOptions disks;
    bool help = false, version = false, list = false, dryRun = false, quiet = false;
    bool check = false;                   // --check: is the partition ready to dual boot?
    bool json = false;                    // --json: --list's, --show-geometry's or --check's report as JSON
    ScriptAnswers answers;
    std::string backupPath;               // --backup, UTF-8; empty: BOOTSEC.ORI here
    std::vector<std::string> arguments;   // the program's own, as typed
};

// False, with a one-line problem, for an unknown or faulty host option, an
// option that answers a question without --yes, a --hard-disk beside
// another hard disk, and more program arguments than the program counts
// (255). A long name of a program switch (--restore) joins the arguments
// as the switch, where it stands.
bool ReadHostOptions(int argc, char** argv, HostOptions& options, std::string& problem);
// Whether a run without a disk makes sense: only for a help word, which
// the program answers before it reaches a disk.
bool RunsWithoutDisk(const HostOptions& options);
// Whether a help word is among the program's arguments.
bool AsksForUsage(const HostOptions& options);

std::string HostHelp();               // --help, made from the option table
extern const char MissingDiskUsage[]; // standard error, when no --disk is given
