// The keyboard: the ring at 0040:001E-003D with its head and tail words, as
// the program reads and discards it, and int 16h AH=10h. Scripted keys enter
// the ring only when the program waits on an empty buffer (or, for AtText
// keys, once the screen shows their text), so that discarding waiting keys
// never eats the script. A Ctrl-Break key does what a PC BIOS's keyboard
// interrupt does: it empties the ring, stores a 0000h key, sets the break
// flag (bit 7 of 0040:0071) and calls the int 1Bh handler.
#include "harness/pc_machine.h"

namespace {
uint16_t Next(uint16_t offset) { return offset + 2 == RingEnd ? RingStart : uint16_t(offset + 2); }
}

static bool RingEmpty(const PcMachine& pc)
{
    return pc.Read16(BiosData + KeyboardHead) == pc.Read16(BiosData + KeyboardTail);
}

// What a DOS kernel that checks for a break after a program has ended
// would find of one: the flag, or the break's 0000h key still waiting.
std::string BreakLeftForDos(const PcMachine& pc)
{
    if (pc.Read8(BiosData + BreakFlag) & 0x80)
        return "the BIOS break flag (0040:0071 bit 7) is still set";
    for (uint16_t at = pc.Read16(BiosData + KeyboardHead); at != pc.Read16(BiosData + KeyboardTail); at = Next(at))
        if (pc.Read16(BiosData + at) == 0x0000)
            return "a 0000h key is still in the keyboard buffer";
    return "";
}

static void RingPut(PcMachine& pc, uint16_t key)
{
    uint16_t tail = pc.Read16(BiosData + KeyboardTail);
    if (Next(tail) == pc.Read16(BiosData + KeyboardHead))
        return;   // full: the BIOS beeps and drops it
    pc.Write16(BiosData + tail, key);
    pc.Write16(BiosData + KeyboardTail, Next(tail));
}

// The next key, and those typed together with it. fromHook: called from a
// memory access, where the break interrupt must wait for the instruction's end.
void DeliverNextKeys(PcMachine& pc, bool fromHook)
{
    const std::vector<KeyEvent>& keys = pc.scenario_.keys;
    bool breakKey = false;
    do {
        const KeyEvent& key = keys[pc.nextKey_++];
        if (key.ctrlBreak) {
            breakKey = true;
            pc.Write16(BiosData + KeyboardHead, pc.Read16(BiosData + RingStartWord));
            pc.Write16(BiosData + KeyboardTail, pc.Read16(BiosData + RingStartWord));
            RingPut(pc, 0x0000);
            pc.Write8(BiosData + BreakFlag, uint8_t(pc.Read8(BiosData + BreakFlag) | 0x80));
        } else {
            RingPut(pc, key.code);
        }
    } while (pc.nextKey_ < keys.size() && keys[pc.nextKey_].when == KeyEvent::When::Together);
    if (breakKey) {
        if (fromHook)
            pc.RequestInterrupt(0x1B);
        else
            pc.Interrupt(0x1B);
    }
}

// The program waits on an empty buffer: the script's next keys arrive, or
// the run fails when there are none that could.
static void Wait(PcMachine& pc, bool fromHook)
{
    const std::vector<KeyEvent>& keys = pc.scenario_.keys;
    if (pc.nextKey_ >= keys.size())
        return pc.Fail("the program waits for a key, but the scenario has no more keys");
    if (keys[pc.nextKey_].when == KeyEvent::When::AtText)
        return pc.Fail("the program waits for a key, but the screen never showed \"" + keys[pc.nextKey_].text + "\"");
    DeliverNextKeys(pc, fromHook);
}

void PcMachine::KeyboardPolled()
{
    if (RingEmpty(*this))
        Wait(*this, true);
}

void PcMachine::CheckTextKeys()
{
    const std::vector<KeyEvent>& keys = scenario_.keys;
    if (Stopped() || nextKey_ >= keys.size() || keys[nextKey_].when != KeyEvent::When::AtText)
        return;
    LoadScreen();
    if (screen_.Text().find(keys[nextKey_].text) != std::string::npos)
        DeliverNextKeys(*this, false);
}

void PcMachine::Int16()
{
    if (AH() != 0x10)
        return Fail("int 16h AH=" + std::to_string(AH()) + " (decimal) is not served: the program reads keys with AH=10h");
    if (RingEmpty(*this))
        Wait(*this, false);
    if (Stopped())
        return;
    uint16_t head = Read16(BiosData + KeyboardHead);
    uint16_t key = Read16(BiosData + head);
    Write16(BiosData + KeyboardHead, Next(head));
    Set(UC_X86_REG_AX, key);   // a break key's handler, if one was called above, keeps AX
}
