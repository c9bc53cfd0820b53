// What the host build keeps of its run: the screen, where keys come from,
// the arguments for the program and the disks named on the command line.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>
#include "platform/host/text_screen.h"

struct HostSession {
    TextScreen screen;
    bool terminal = false;        // ncurses screen and keys
    bool scriptedKeys = false;    // keys from standard input, one byte each
    bool printTranscript = false; // plain transcript on standard output at the end
    std::deque<uint16_t> keys;    // the keyboard buffer
    std::vector<std::string> arguments;   // code page 437, for the program
    std::string standardOutput;   // written after the screen, at the end
    std::string refusal;          // why the run was refused, on standard error at the end
};

HostSession& Host();
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t BreakKeys;   // Ctrl-Breaks whose 0000h key is due

// The ncurses front end (host_terminal.cpp).
bool TerminalStart(std::string& problem);
void TerminalDraw();
void TerminalPollKeys(int waitMilliseconds);   // moves typed keys into the buffer
void TerminalDiscardTyped();
void TerminalStop();

// Ends the run: terminal restored, transcript and standard output printed.
[[noreturn]] void HostExit(int code);
// Ends the run with exit status 1 and the reason on standard error.
[[noreturn]] void HostRefuse(const std::string& reason);
