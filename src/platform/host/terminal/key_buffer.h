// The keyboard buffer, where its keys come from, and the Ctrl-Breaks that
// put 0000h keys into it. The terminal and the script fill it; the keyboard
// services (keyboard.cpp) take from it.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>

enum class KeySource : uint8_t {
    Terminal,   // typed on the terminal, once it is started
    Script,     // standard input, one byte each
    Answers,    // --yes: no key is read, each question puts its answer in
};

struct KeyboardState {
    KeySource source = KeySource::Terminal;
    std::deque<uint16_t> keys;    // the keyboard buffer
    bool scriptEnded = false;
    std::sig_atomic_t breakKeysDelivered = 0;   // 0000h keys put in the buffer for Ctrl-Breaks
};

KeyboardState& Keyboard();

// Written by the SIGINT handler, hence globals of that type outside the state.
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t BreakKeys;   // Ctrl-Breaks so far
bool BreakKeyDue();                            // a Ctrl-Break whose 0000h key is not yet in the buffer
