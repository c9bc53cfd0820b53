// Arguments, standard output and the end of the program on the host.
#include "platform/host/program/program.h"

#include <algorithm>
#include <cstring>
#include "platform/platform.h"
#include "platform/host/exit/host_exit.h"

namespace {
ProgramState TheProgram;
}  // namespace

ProgramState& Program() { return TheProgram; }

uint8_t ArgumentCount()
{
    return static_cast<uint8_t>(std::min<size_t>(Program().arguments.size(), 255));
}

uint8_t ArgumentText(uint8_t n, char* text)
{
    const std::string& argument = Program().arguments.at(n);
    size_t length = std::min<size_t>(argument.size(), 255);
    std::memcpy(text, argument.data(), length);
    return static_cast<uint8_t>(length);
}

void StandardOutputWrite(const char* text, uint8_t length)
{
    Program().standardOutput.append(text, length);
}

uint16_t CodeSegment() { return 0; }

void ProgramExit(uint8_t code) { HostExit(code); }
