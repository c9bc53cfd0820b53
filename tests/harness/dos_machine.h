// The PC emulator that runs a DOS .COM for the tests: a real-mode CPU
// (unicorn) behind a PSP, with the BIOS (int 10h, 13h, 16h, the keyboard
// ring in the BIOS data area, the text page) and DOS (int 21h) served by the
// harness from a Scenario. Anything it does not serve fails the run loudly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "support/scenario.h"

enum class Processor { i8086, i286, i386 };

// What the tests can set beyond the Scenario.
struct MachineOptions {
    Processor processor = Processor::i386;       // 8086 and 286 as their FLAGS behave
    uint8_t videoMode = 3;                        // the mode DOS left
    std::optional<std::string> commandTail;       // raw tail bytes instead of the arguments
    std::optional<uint8_t> ctrlCAtDosFunction;    // DOS reports Ctrl-C at this int 21h function
    // The power fails before this BIOS or DOS service call (an index into
    // MachineRun::services) is served: the run ends there, with what was
    // written so far on the disks and files.
    std::optional<size_t> powerOffAtService;
    double timeLimitSeconds = 20;
};

// One BIOS or DOS service the program called.
struct ServiceCall {
    uint8_t vector, function;
    bool operator==(const ServiceCall&) const = default;
};

struct MachineRun {
    Outcome outcome;
    std::vector<ServiceCall> services;   // in the order called
    uint8_t videoMode = 0;               // at the end
    bool blinking = false;               // int 10h AX=1003h, BL
    int bells = 0;
    int Count(uint8_t vector, uint8_t function) const;
};

// Runs the .COM at comPath on the scenario's PC; the scenario's disks and
// files live in a Workspace for the run.
MachineRun RunComProgram(const std::string& comPath, const Scenario& scenario,
                         const MachineOptions& options = {});
