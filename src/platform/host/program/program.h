// The program's side of the run: its arguments, as the program reads them
// (code page 437), and what it writes to standard output, which the end of
// the run prints after the screen.
#pragma once

#include <string>
#include <vector>

struct ProgramState {
    std::vector<std::string> arguments;
    std::string standardOutput;
};

ProgramState& Program();
