// How a run with --yes ends for the script that started it: an install or
// restore written, or a partition that carries the new sector already,
// ends 0; an ending the program took itself without writing (something
// refused or missing) ends 1, with the program's last words on standard
// error. With --quiet only that outcome line and errors are printed.
#pragma once

#include <string>

// Once the options are read: --yes, --quiet, and whether a help word is
// among the program's arguments (its usage is then the outcome, as without --yes).
void ScriptOutcomeSetUp(bool yes, bool quiet, bool usageAsked);

struct ScriptEnding {
    int code;
    bool showTranscript;
    std::string outLine, errLine;   // each a whole line, or empty
};
// At the end of the run, while the disks are still open (it may read the
// chosen partition's sector): the exit status and the outcome lines for
// the exit code the run ends with. Where the host tells the reason on
// standard error itself (a hard disk not named, a failed write call), its
// line is the one and errLine is left out.
ScriptEnding ScriptEndingOf(int code);
