// What the host build keeps of its run: the screen, where keys come from,
// the arguments for the program and the disks named on the command line.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/text_screen.h"

// --yes and the options that answer its other questions.
struct ScriptAnswers {
    bool yes = false;                // C, the proposed partition, Y, Y; any other question ends the run
    int partition = -1;              // --partition N: the partition prompt's answer
    bool continueAnyway = false, acceptGeometryMismatch = false, overwriteBackup = false, restoreAnyway = false;
};

struct HostSession {
    TextScreen screen;
    bool terminal = false;        // ncurses screen and keys
    bool scriptedKeys = false;    // keys from standard input, one byte each
    bool printTranscript = false; // plain transcript on standard output at the end
    ScriptAnswers answers;        // with --yes, no keys are read at all
    TextEncoding encoding = TextEncoding::Utf8;   // the locale's: screen and transcript
    std::deque<uint16_t> keys;    // the keyboard buffer
    std::vector<std::string> arguments;   // code page 437, for the program
    std::string standardOutput;   // written after the screen, at the end
    std::string refusal;          // why the run was refused, on standard error at the end
};

HostSession& Host();
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t BreakKeys;   // Ctrl-Breaks so far
bool BreakKeyDue();                            // a Ctrl-Break whose 0000h key is not yet in the buffer

// The ncurses front end (terminal/terminal.cpp).
bool TerminalStart(std::string& problem);
void TerminalDraw();                 // when anything has changed since the last time
void TerminalWaitForKeys();          // draws, then sleeps until a key, a signal or a new size
void TerminalDiscardTyped();
void TerminalStop();

// Ends the run: terminal restored, transcript and standard output printed.
[[noreturn]] void HostExit(int code);
// Ends the run with exit status 1 and the reason on standard error.
[[noreturn]] void HostRefuse(const std::string& reason);
