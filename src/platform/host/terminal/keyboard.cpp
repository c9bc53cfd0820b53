// The keyboard buffer: filled from the terminal, or from standard input one
// byte at a time, taken only when the program waits on an empty buffer so
// that discarding waiting keys never eats the script; with --yes, by the
// questions themselves (cli/answers.cpp). The program looks at the buffer
// only in its wait loops, so a look at an empty buffer sleeps until
// something happens instead of spinning.
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include "platform/platform.h"
#include "platform/host/terminal/key_buffer.h"
#include "platform/host/terminal/terminal.h"

// As the PC's keyboard handler does on Ctrl-Break, a 0000h keystroke goes
// into the buffer, so a waiting question answers and the break takes effect.
static void TakeBreakKeys()
{
    for (; Keyboard().breakKeysDelivered != BreakKeys; ++Keyboard().breakKeysDelivered) {
        Keyboard().keys.clear();
        Keyboard().keys.push_back(0x0000);
    }
}

// One byte of the script as a keystroke; the end of the script is kept,
// and the console ends the run as on a break. Ctrl-C wakes the wait: it
// stays blocked until ppoll, so that it cannot come between the look at
// the break and the sleep.
static void TakeScriptedKey()
{
    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &before);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    bool ready = !BreakRequested && ppoll(&input, 1, nullptr, &before) > 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!ready)
        return;
    unsigned char byte;
    ssize_t got;
    do
        got = read(STDIN_FILENO, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) {
        Keyboard().scriptEnded = true;
        return;
    }
    uint8_t character = byte == '\n' ? 13 : byte;
    Keyboard().keys.push_back(character);
}

bool KeyboardHasKey()
{
    KeyboardState& keyboard = Keyboard();
    TakeBreakKeys();
    if (keyboard.keys.empty()) {
        if (keyboard.source == KeySource::Script)
            TakeScriptedKey();
        else
            TerminalWaitForKeys();   // returns at once where no terminal is shown
    }
    return !keyboard.keys.empty();
}

uint16_t KeyboardReadKey()
{
    while (!KeyboardHasKey()) {
    }
    uint16_t key = Keyboard().keys.front();
    Keyboard().keys.pop_front();
    return key;
}

void KeyboardDiscard()
{
    Keyboard().keys.clear();
    TerminalDiscardTyped();
}

// A script has nobody to press another key: a break that a question let
// pass (the partition prompt takes no 0000h key) ends it as its end does.
// With --yes there are no keys but the answers.
bool KeyboardInputEnded()
{
    const KeyboardState& keyboard = Keyboard();
    return keyboard.scriptEnded || (keyboard.source == KeySource::Script && BreakRequested && !BreakKeyDue()) ||
           (keyboard.source == KeySource::Answers && keyboard.keys.empty());
}

bool BreakTakePending()
{
    if (!BreakRequested)
        return false;
    BreakRequested = 0;
    return true;
}
