// PROBE.COM: the DOS platform without the dialogue, for the harness's own
// tests. Its first argument names what to do; it reports on standard output.
//   ARGS            each further argument in brackets
//   FILE step...    OPEN READONLY CREATE WRITE READ SIZE CLOSE DELETE FREE
//                   on BOOTSEC.ORI, NEW (create BOOTSEC.NEW), RENAME (56h,
//                   BOOTSEC.NEW to BOOTSEC.ORI), REPLACE (FileReplace, the
//                   same two names), each reported as name=error[,count...]
//   DISK            reads head 1, cylinder byte 12h, sector byte C5h of
//                   drive 80h, writes sector 1 of head 0, tests drive 81h
//   RUNERR:n        the run-time error report for error n
//   INT15           an interrupt nobody serves
//   KEEPVECTOR      ends with its int 1Bh handler still installed
//   HANG            never ends
//   PUSHPOP         pushes, polls the empty keyboard buffer, pops: reports
//                   how far SP moved (0 when nothing ran twice)
#include "console/runtime_error.h"
#include "console/text.h"
#include "platform/dos/register_frame.h"
#include "platform/platform.h"

namespace {
Text Out;
const char FileName[] = "BOOTSEC.ORI";
const char NewName[] = "BOOTSEC.NEW";
uint8_t Buffer[514];

bool Is(const char* argument, uint8_t length, const char* word)
{
    uint8_t i = 0;
    for (; i < length && word[i]; ++i)
        if (argument[i] != word[i])
            return false;
    return i == length && word[i] == 0;
}

void Hex(uint8_t value)
{
    TextAppend(Out, "0123456789ABCDEF"[value >> 4]);
    TextAppend(Out, "0123456789ABCDEF"[value & 15]);
}

void Report(const char* name, uint16_t error)
{
    if (Out.length)
        TextAppend(Out, ' ');
    TextAppend(Out, name);
    TextAppend(Out, '=');
    TextAppendNumber(Out, error);
}

void Count(uint32_t count)
{
    TextAppend(Out, ',');
    TextAppendNumber(Out, count);
}

void Flush()
{
    TextAppend(Out, "\r\n");
    StandardOutputWrite(Out.chars, Out.length);
}

void FileStep(const char* step, uint8_t length)
{
    uint16_t done = 0;
    if (Is(step, length, "OPEN")) {
        Report("open", FileOpenExisting(FileName));
    } else if (Is(step, length, "READONLY")) {
        Report("readonly", FileOpenForReading(FileName));
    } else if (Is(step, length, "CREATE")) {
        Report("create", FileCreateNew(FileName));
    } else if (Is(step, length, "NEW")) {
        Report("new", FileCreateNew(NewName));
    } else if (Is(step, length, "DELETE")) {
        Report("delete", FileDelete(FileName));
    } else if (Is(step, length, "RENAME")) {
        RegisterFrame frame;
        InitRegisters(frame);
        frame.ah = 0x56;
        frame.dx = Offset(NewName);
        frame.di = Offset(FileName);
        IntCall(0x21, &frame, &frame);
        Report("rename", Carry(frame) ? frame.ax : 0);
    } else if (Is(step, length, "REPLACE")) {
        Report("replace", FileReplace(NewName, FileName));
    } else if (Is(step, length, "WRITE")) {
        for (uint16_t i = 0; i < sizeof Buffer; ++i)
            Buffer[i] = uint8_t(i);
        Report("write", FileWrite(Buffer, sizeof Buffer, done));
        Count(done);
    } else if (Is(step, length, "READ")) {
        Report("read", FileRead(Buffer, 4, done));
        Count(done);
        TextAppend(Out, ',');
        for (uint16_t i = 0; i < done; ++i)
            Hex(Buffer[i]);
    } else if (Is(step, length, "SIZE")) {
        uint32_t size = 0;
        Report("size", FileSize(size));
        Count(size);
    } else if (Is(step, length, "CLOSE")) {
        Report("close", FileClose());
    } else if (Is(step, length, "FREE")) {
        uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
        DriveFreeSpace(0, sectorsPerCluster, freeClusters, bytesPerSector);
        Report("free", sectorsPerCluster);
        Count(freeClusters);
        Count(bytesPerSector);
    } else {
        Report("unknown", 0);
    }
}

void Disk()
{
    Report("read", DiskRead(0x80, 1, 0x12, 0xC5, Buffer));
    TextAppend(Out, ',');
    for (uint8_t i = 0; i < 4; ++i)
        Hex(Buffer[i]);
    for (uint16_t i = 0; i < 512; ++i)
        Buffer[i] = uint8_t(0xFF - i);
    Report("write", DiskWrite(0x80, 0, 0, 1, Buffer));
    Report("ready81", DiskTestReady(0x81));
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
    Report("pushpop", uint16_t(before - after));
}

void Interrupt(uint8_t vector, uint16_t ax)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ax = ax;
    IntCall(vector, &frame, &frame);
}
}  // namespace

void RunProgram()
{
    TextClear(Out);
    char word[255];
    uint8_t length = ArgumentText(0, word);
    if (Is(word, length, "ARGS")) {
        for (uint8_t n = 1; n < ArgumentCount(); ++n) {
            char argument[255];
            uint8_t size = ArgumentText(n, argument);
            TextAppend(Out, '[');
            for (uint8_t i = 0; i < size; ++i)
                TextAppend(Out, argument[i]);
            TextAppend(Out, ']');
        }
    } else if (Is(word, length, "FILE")) {
        for (uint8_t n = 1; n < ArgumentCount(); ++n) {
            char step[255];
            uint8_t size = ArgumentText(n, step);
            FileStep(step, size);
        }
    } else if (Is(word, length, "DISK")) {
        Disk();
    } else if (length > 7 && Is(word, 7, "RUNERR:")) {
        uint8_t number = 0;
        for (uint8_t i = 7; i < length; ++i)
            number = uint8_t(number * 10 + (word[i] - '0'));
        RuntimeError(number);
    } else if (Is(word, length, "INT15")) {
        Interrupt(0x15, 0x8800);
    } else if (Is(word, length, "KEEPVECTOR")) {
        Interrupt(0x21, 0x4C00);
    } else if (Is(word, length, "PUSHPOP")) {
        PushPollPop();
    } else if (Is(word, length, "HANG")) {
        for (volatile bool forever = true; forever;) {
        }
    }
    Flush();
    ProgramExit(0);
}
