// The keyboard buffer: filled from the terminal, or from standard input one
// byte at a time, taken only when the program waits on an empty buffer so
// that discarding waiting keys never eats the script. The program looks at
// the buffer only in its wait loops, so a look at an empty buffer sleeps
// until something happens instead of spinning.
#include <unistd.h>
#include "platform/platform.h"
#include "platform/host/host_session.h"

volatile std::sig_atomic_t BreakRequested = 0;
volatile std::sig_atomic_t BreakKeys = 0;
static bool ScriptEnded = false;

// As the PC's keyboard handler does on Ctrl-Break, a 0000h keystroke goes
// into the buffer, so a waiting question answers and the break takes effect.
static std::sig_atomic_t BreakKeysDelivered = 0;

bool BreakKeyDue() { return BreakKeysDelivered != BreakKeys; }

static void TakeBreakKeys()
{
    for (; BreakKeysDelivered != BreakKeys; ++BreakKeysDelivered) {
        Host().keys.clear();
        Host().keys.push_back(0x0000);
    }
}

// One byte of the script as a keystroke; the end of the script is kept,
// and the console ends the run as on a break.
static void TakeScriptedKey()
{
    unsigned char byte;
    ssize_t got;
    do
        got = read(STDIN_FILENO, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) {
        ScriptEnded = true;
        return;
    }
    uint8_t character = byte == '\n' ? 13 : byte;
    Host().keys.push_back(character);
}

bool KeyboardHasKey()
{
    HostSession& host = Host();
    TakeBreakKeys();
    if (host.keys.empty()) {
        if (host.scriptedKeys)
            TakeScriptedKey();
        else if (host.terminal)
            TerminalWaitForKeys();
    }
    return !host.keys.empty();
}

uint16_t KeyboardReadKey()
{
    while (!KeyboardHasKey()) {
    }
    uint16_t key = Host().keys.front();
    Host().keys.pop_front();
    return key;
}

void KeyboardDiscard()
{
    Host().keys.clear();
    if (Host().terminal && !Host().scriptedKeys)
        TerminalDiscardTyped();
}

bool KeyboardInputEnded() { return ScriptEnded; }

void QuestionAsked(DialogueQuestion) {}

bool BreakTakePending()
{
    if (!BreakRequested)
        return false;
    BreakRequested = 0;
    return true;
}
