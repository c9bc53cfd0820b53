// The keyboard: the BIOS data area's buffer words, int 16h AH=10h, and the
// pending-break mark that the int 1Bh handler (startup.S) sets, with the
// BIOS's own break flag.
#include "platform/platform.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/register_frame.h"

extern "C" volatile uint8_t BreakPending;
volatile uint8_t BreakPending;

constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t KeyboardHead = 0x001A;   // next keystroke to read
constexpr uint16_t KeyboardTail = 0x001C;   // where the next keystroke goes
constexpr uint16_t BreakFlag = 0x0071;      // bit 7: Ctrl-Break was pressed
constexpr uint8_t BreakFlagBit = 0x80;

bool KeyboardHasKey() { return FarRead16(BiosDataSegment, KeyboardTail) != FarRead16(BiosDataSegment, KeyboardHead); }

// int 16h AH=10h: extended read, waits; AH scan code, AL character.
uint16_t KeyboardReadKey()
{
    SetRegisters(0x1000);
    return Interrupt(0x16).ax;
}

void KeyboardDiscard() { FarWrite16(BiosDataSegment, KeyboardTail, FarRead16(BiosDataSegment, KeyboardHead)); }

bool KeyboardInputEnded() { return false; }

// The keys of every question come from the keyboard.
void QuestionAsked(DialogueQuestion) {}

// The BIOS sets its break flag before it calls int 1Bh, and a DOS kernel may
// read the flag after the program has ended and handle the break again: the
// break the program takes is taken whole.
bool BreakTakePending()
{
    if (!__atomic_exchange_n(&BreakPending, 0, __ATOMIC_SEQ_CST))
        return false;
    FarClearBits8(BiosDataSegment, BreakFlag, BreakFlagBit);
    return true;
}
