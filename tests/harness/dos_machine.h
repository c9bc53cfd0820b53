// The PC emulator that runs a DOS .COM for the tests: a real-mode CPU
// (unicorn) behind a PSP, with the BIOS (int 10h, 13h, 16h, the keyboard
// ring in the BIOS data area, the text page) and DOS (int 21h) served by the
// harness from a Scenario. Anything it does not serve fails the run loudly.
#pragma once

#include <cstdint>
#include <map>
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
    // The power fails before the first BIOS or DOS service call at which
    // the screen shows this text.
    std::optional<std::string> powerOffAtText;
    // A resident write-behind disk cache (int 2Fh AX=4A10h): int 13h writes
    // and the current directory's changes reach the disk only when it is
    // asked to write its buffers (BX=0001h); int 21h AH=0Dh does not ask it.
    // When the power fails, what it holds is lost; when the run ends, it
    // writes everything (some time later, as a real one would).
    bool writeBehindCache = false;
    double timeLimitSeconds = 20;
};

// One BIOS or DOS service the program called.
struct ServiceCall {
    uint8_t vector, function;
    bool operator==(const ServiceCall&) const = default;
};

struct MachineRun {
    Outcome outcome;
    std::vector<ServiceCall> services;   // in the order called (int 2Fh included)
    bool aborted = false;                // DOS ended the program (an Abort); no exit code
    int criticalErrors = 0;              // calls of the program's int 24h handler
    int cacheChecks = 0, cacheFlushes = 0;   // int 2Fh AX=4A10h with BX=0000h, 0001h
    // With a write-behind cache, the current directory's files as its last
    // flush left them on the disk, when the power failed.
    std::optional<std::map<std::string, std::vector<uint8_t>>> filesOnDisk;
    uint8_t videoMode = 0;               // at the end
    bool blinking = false;               // int 10h AX=1003h, BL
    int bells = 0;
    int Count(uint8_t vector, uint8_t function) const;
};

// Runs the .COM at comPath on the scenario's PC; the scenario's disks and
// files live in a Workspace for the run.
MachineRun RunComProgram(const std::string& comPath, const Scenario& scenario,
                         const MachineOptions& options = {});
