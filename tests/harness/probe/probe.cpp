// PROBE.COM: the DOS platform without the dialogue, for the harness's own
// tests. Its first argument names what to do; it reports on standard output.
//   ARGS            each further argument in brackets
//   FILE step...    the file steps of probe_steps.h
//   DISKS step...   the disk steps of probe_steps.h
//   DISK            reads head 1, cylinder byte 12h, sector byte C5h of
//                   drive 80h, writes sector 1 of head 0, tests drive 81h
//   PARAMS          int 13h AH=08h for drive 80h itself, with BX 1234h and
//                   ES:DI 0:0: the registers and carry it returned
//   RUNERR:n        the run-time error report for error n
//   INT15           an interrupt nobody serves
//   KEEPVECTOR      ends through the program's exit with an int 1Ch
//                   handler of its own still installed
//   RAWEXIT         int 21h AH=4Ch without the program's exit, so that DOS
//                   goes to the program's terminate address
//   CRIT:n step...  the FILE steps with an int 24h handler of its own that
//                   answers n (0 Ignore, 1 Retry, 2 Abort, 3 Fail); CRITBARE:n
//                   the same with the parent's terminate address put back in
//                   the PSP, so that an ending DOS takes goes straight there
//   CACHE step...   CHECK (int 2Fh AX=4A10h BX=0000h, AX in hex), RAWWRITE1
//                   (int 13h AH=03h, LBA 1 of drive 80h filled with 77h,
//                   nothing flushed), READ1 (LBA 1, its first byte in hex),
//                   FLUSH (int 2Fh AX=4A10h BX=0001h)
//   BREAK step...   reads a key, waits for the next, reports the keyboard buffer words, the
//                   key at its head and the BIOS break flag byte; then TAKE
//                   takes the pending break, DISCARD empties the buffer
//   HANG            never ends
//   PUSHPOP         pushes, polls the empty keyboard buffer, pops: reports
//                   how far SP moved (0 when nothing ran twice)
#include "console/runtime_error.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/register_frame.h"
#include "platform/dos/startup.h"
#include "platform/platform.h"
#include "harness/probe/probe_steps.h"

uint16_t ProbeRename(const char* from, const char* to)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x56;
    frame.dx = Offset(from);
    frame.di = Offset(to);
    IntCall(0x21, &frame, &frame);
    return Carry(frame) ? frame.ax : 0;
}

namespace {
uint8_t Buffer[512];

void Disk()
{
    ProbeReport("read", DiskRead(0x80, 1, 0x12, 0xC5, Buffer));
    TextAppend(ProbeOut, ',');
    for (uint8_t i = 0; i < 4; ++i)
        ProbeHex(Buffer[i]);
    for (uint16_t i = 0; i < 512; ++i)
        Buffer[i] = uint8_t(0xFF - i);
    ProbeReport("write", DiskWrite(0x80, 0, 0, 1, Buffer));
    ProbeReport("ready81", DiskTestReady(0x81));
}

// What a BIOS's AH=08h returns in each register, to check the stand-in.
void Parameters()
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ax = 0x0800;
    frame.bx = 0x1234;
    frame.dx = 0x0080;
    frame.es = 0;
    frame.di = 0;
    IntCall(0x13, &frame, &frame);
    const struct {
        const char* name;
        uint16_t value;
    } registers[] = {{"ax", frame.ax}, {"bx", frame.bx}, {"cx", frame.cx}, {"dx", frame.dx},
                     {"es", frame.es}, {"di", frame.di}, {"carry", uint16_t(Carry(frame))}};
    for (const auto& r : registers) {
        if (ProbeOut.length)
            TextAppend(ProbeOut, ' ');
        TextAppend(ProbeOut, r.name);
        TextAppend(ProbeOut, '=');
        ProbeHex(uint8_t(r.value >> 8));
        ProbeHex(uint8_t(r.value));
    }
}

// The pushes and the poll start one block of code (the jump's target), so a
// stop at the poll that resumed at the block's start would push twice.
void PushPollPop()
{
    uint32_t before, after;
    asm volatile("movw $0x40, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "movl %%esp, %0\n\t"
                 "jmp 1f\n"
                 "1:\tpushl %%eax\n\t"
                 "pushl %%ebx\n\t"
                 "movw %%fs:0x1c, %%ax\n\t"
                 "popl %%ebx\n\t"
                 "popl %%eax\n\t"
                 "movl %%esp, %1"
                 : "=&r"(before), "=r"(after)
                 :
                 : "eax", "ebx", "memory");
    ProbeReport("pushpop", uint16_t(before - after));
    BreakTakePending();
    KeyboardDiscard();
}

void BreakState()
{
    KeyboardReadKey();   // the buffer's head moves on
    while (!KeyboardHasKey()) {
    }
    uint16_t head = FarRead16(0x40, 0x1A);
    ProbeReport("head", head);
    ProbeReport("tail", FarRead16(0x40, 0x1C));
    ProbeReport("key", FarRead16(0x40, head));
    ProbeReport("flag", uint8_t(FarRead16(0x40, 0x71)));
    for (uint8_t n = 1; n < ArgumentCount(); ++n) {
        char step[255];
        uint8_t size = ArgumentText(n, step);
        if (ProbeIs(step, size, "TAKE"))
            ProbeReport("taken", BreakTakePending());
        else if (ProbeIs(step, size, "DISCARD"))
            KeyboardDiscard();
    }
}

RegisterFrame& Interrupt(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    static RegisterFrame frame;
    InitRegisters(frame);
    frame.ax = ax;
    frame.bx = bx;
    frame.cx = cx;
    frame.dx = dx;
    IntCall(vector, &frame, &frame);
    return frame;
}

// A handler's code as data: MOV AL, answer; IRET. The .COM's one segment
// holds code and data alike.
uint8_t AnsweringHandler[] = {0xB0, 0x00, 0xCF};

void SetVector(uint8_t vector, const void* handler)
{
    Interrupt(0x21, uint16_t(0x2500 | vector), 0, 0, Offset(handler));
}

void ReportHex(const char* name, uint16_t value)
{
    ProbeReport(name, 0);
    --ProbeOut.length;
    ProbeHex(uint8_t(value >> 8));
    ProbeHex(uint8_t(value));
}

void CacheSteps()
{
    for (uint8_t n = 1; n < ArgumentCount(); ++n) {
        char step[255];
        uint8_t size = ArgumentText(n, step);
        if (ProbeIs(step, size, "CHECK")) {
            ReportHex("check", Interrupt(0x2F, 0x4A10, 0, 0xEBAB).ax);
        } else if (ProbeIs(step, size, "RAWWRITE1")) {
            for (uint8_t& byte : Buffer)
                byte = 0x77;
            ProbeReport("rawwrite1", !Carry(Interrupt(0x13, 0x0301, Offset(Buffer), 0x0002, 0x0080)));
        } else if (ProbeIs(step, size, "READ1")) {
            ProbeReport("read1", DiskRead(0x80, 0, 0, 2, Buffer));
            TextAppend(ProbeOut, ',');
            ProbeHex(Buffer[0]);
        } else if (ProbeIs(step, size, "FLUSH")) {
            Interrupt(0x2F, 0x4A10, 1);
        }
    }
}
}  // namespace

void RunProgram()
{
    TextClear(ProbeOut);
    char word[255];
    uint8_t length = ArgumentText(0, word);
    if (ProbeIs(word, length, "ARGS")) {
        for (uint8_t n = 1; n < ArgumentCount(); ++n) {
            char argument[255];
            uint8_t size = ArgumentText(n, argument);
            TextAppend(ProbeOut, '[');
            for (uint8_t i = 0; i < size; ++i)
                TextAppend(ProbeOut, argument[i]);
            TextAppend(ProbeOut, ']');
        }
    } else if (ProbeIs(word, length, "FILE")) {
        ProbeFileSteps();
        ProgramExit(0);
    } else if (ProbeIs(word, length, "DISKS")) {
        ProbeDiskSteps();
        ProgramExit(0);
    } else if (ProbeIs(word, length, "DISK")) {
        Disk();
    } else if (length > 7 && ProbeIs(word, 7, "RUNERR:")) {
        uint8_t number = 0;
        for (uint8_t i = 7; i < length; ++i)
            number = uint8_t(number * 10 + (word[i] - '0'));
        RuntimeError(number);
    } else if (ProbeIs(word, length, "PARAMS")) {
        Parameters();
    } else if (ProbeIs(word, length, "INT15")) {
        Interrupt(0x15, 0x8800);
    } else if (ProbeIs(word, length, "KEEPVECTOR")) {
        SetVector(0x1C, AnsweringHandler);
    } else if (ProbeIs(word, length, "RAWEXIT")) {
        Interrupt(0x21, 0x4C00);
    } else if (length == 6 && ProbeIs(word, 5, "CRIT:")) {
        AnsweringHandler[1] = uint8_t(word[5] - '0');
        SetVector(0x24, AnsweringHandler);
        ProbeFileSteps();
        ProgramExit(0);
    } else if (length == 10 && ProbeIs(word, 9, "CRITBARE:")) {
        PspTerminate = SavedTerminate;
        AnsweringHandler[1] = uint8_t(word[9] - '0');
        SetVector(0x24, AnsweringHandler);
        ProbeFileSteps();
        ProgramExit(0);
    } else if (ProbeIs(word, length, "CACHE")) {
        CacheSteps();
    } else if (ProbeIs(word, length, "PUSHPOP")) {
        PushPollPop();
    } else if (ProbeIs(word, length, "BREAK")) {
        BreakState();
    } else if (ProbeIs(word, length, "HANG")) {
        for (volatile bool forever = true; forever;) {
        }
    }
    ProbeFlush();
    ProgramExit(0);
}
