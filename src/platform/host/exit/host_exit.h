// How a run of the host program ends, from wherever it ends: the steps the
// program set up for its end, then the refusal on standard error and the
// exit status. Every room may end the run; none needs to know what the
// end does above it.
#pragma once

#include <string>

// What the end does before the refusal and the exit status: the terminal
// restored, the disks closed, the transcript and standard output printed.
// It is given the exit status the run ends with and gives back the one to
// exit with (a --yes run's outcome may change it). The program sets it
// once, before anything can end the run.
void HostExitThrough(int (*ending)(int code));
// Ends the run: the ending set up, the refusal, then exit status `code`.
[[noreturn]] void HostExit(int code);
// Ends the run with exit status 1 and the reason on standard error.
[[noreturn]] void HostRefuse(const std::string& reason);
