// The keyboard buffer and the Ctrl-Breaks counted for it.
#include "platform/host/terminal/key_buffer.h"

volatile std::sig_atomic_t BreakRequested = 0;
volatile std::sig_atomic_t BreakKeys = 0;

namespace {
KeyboardState TheKeyboard;
}  // namespace

KeyboardState& Keyboard() { return TheKeyboard; }

bool BreakKeyDue() { return Keyboard().breakKeysDelivered != BreakKeys; }
