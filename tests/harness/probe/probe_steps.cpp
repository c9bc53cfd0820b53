#include "harness/probe/probe_steps.h"
#include "platform/platform.h"

Text ProbeOut;

namespace {
const char FileName[] = "BOOTSEC.ORI";
const char NewName[] = "BOOTSEC.NEW";
uint8_t Buffer[514];

void FileStep(const char* step, uint8_t length)
{
    uint16_t done = 0;
    if (ProbeIs(step, length, "OPEN")) {
        ProbeReport("open", FileOpenExisting(FileName));
    } else if (ProbeIs(step, length, "READONLY")) {
        ProbeReport("readonly", FileOpenForReading(FileName));
    } else if (ProbeIs(step, length, "CREATE")) {
        ProbeReport("create", FileCreateNew(FileName));
    } else if (ProbeIs(step, length, "NEW")) {
        ProbeReport("new", FileCreateNew(NewName));
    } else if (ProbeIs(step, length, "DELETE")) {
        ProbeReport("delete", FileDelete(FileName));
    } else if (ProbeIs(step, length, "RENAME")) {
        ProbeReport("rename", ProbeRename(NewName, FileName));
    } else if (ProbeIs(step, length, "REPLACE")) {
        ProbeReport("replace", FileReplace(NewName, FileName));
    } else if (ProbeIs(step, length, "WRITE")) {
        for (uint16_t i = 0; i < sizeof Buffer; ++i)
            Buffer[i] = uint8_t(i);
        ProbeReport("write", FileWrite(Buffer, sizeof Buffer, done));
        ProbeCount(done);
    } else if (ProbeIs(step, length, "READ")) {
        ProbeReport("read", FileRead(Buffer, 4, done));
        ProbeCount(done);
        TextAppend(ProbeOut, ',');
        for (uint16_t i = 0; i < done; ++i)
            ProbeHex(Buffer[i]);
    } else if (ProbeIs(step, length, "SIZE")) {
        uint32_t size = 0;
        ProbeReport("size", FileSize(size));
        ProbeCount(size);
    } else if (ProbeIs(step, length, "CLOSE")) {
        ProbeReport("close", FileClose());
    } else if (ProbeIs(step, length, "FREE")) {
        uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
        DriveFreeSpace(0, sectorsPerCluster, freeClusters, bytesPerSector);
        ProbeReport("free", sectorsPerCluster);
        ProbeCount(freeClusters);
        ProbeCount(bytesPerSector);
    } else {
        ProbeReport("unknown", 0);
    }
}

// Sectors by their CHS bytes (head, cylinder byte, sector byte) on the
// scenario's default geometry of 16 heads and 63 sectors.
void DiskStep(const char* step, uint8_t length)
{
    if (ProbeIs(step, length, "READ0")) {
        ProbeReport("read0", DiskRead(0x80, 0, 0, 1, Buffer));
    } else if (ProbeIs(step, length, "READ1")) {
        ProbeReport("read1", DiskRead(0x80, 0, 0, 2, Buffer));
    } else if (ProbeIs(step, length, "WRITE1")) {
        ProbeReport("write1", DiskWrite(0x80, 0, 0, 2, Buffer));
    } else if (ProbeIs(step, length, "SECTOR0")) {
        ProbeReport("sector0", DiskRead(0x80, 0, 0, 0, Buffer));
    } else if (ProbeIs(step, length, "HEAD16")) {
        ProbeReport("head16", DiskRead(0x80, 16, 0, 1, Buffer));
    } else if (ProbeIs(step, length, "READ81")) {
        ProbeReport("read81", DiskRead(0x81, 0, 0, 1, Buffer));
    } else if (ProbeIs(step, length, "READY80")) {
        ProbeReport("ready80", DiskTestReady(0x80));
    } else if (ProbeIs(step, length, "READY81")) {
        ProbeReport("ready81", DiskTestReady(0x81));
    } else if (ProbeIs(step, length, "PARAMS80") || ProbeIs(step, length, "PARAMS81")) {
        uint16_t heads = 0;
        uint8_t sectorsPerTrack = 0;
        const char* source = "";
        bool answered = DiskParameters(step[7] == '0' ? 0x80 : 0x81, heads, sectorsPerTrack, source);
        ProbeReport(step[7] == '0' ? "params80" : "params81", answered);
        if (answered) {
            ProbeCount(heads);
            ProbeCount(sectorsPerTrack);
            ProbeCount(source != nullptr);
        }
    } else if (ProbeIs(step, length, "RESET")) {
        DiskReset(0x80);   // no answer but the call's status
    } else if (ProbeIs(step, length, "RESET81")) {
        DiskReset(0x81);
    } else {
        ProbeReport("unknown", 0);
    }
}

void Steps(void (*step)(const char*, uint8_t))
{
    for (uint8_t n = 1; n < ArgumentCount(); ++n) {
        char word[255];
        uint8_t size = ArgumentText(n, word);
        step(word, size);
    }
    ProbeFlush();
}
}  // namespace

bool ProbeIs(const char* argument, uint8_t length, const char* word)
{
    uint8_t i = 0;
    for (; i < length && word[i]; ++i)
        if (argument[i] != word[i])
            return false;
    return i == length && word[i] == 0;
}

void ProbeHex(uint8_t value)
{
    TextAppend(ProbeOut, "0123456789ABCDEF"[value >> 4]);
    TextAppend(ProbeOut, "0123456789ABCDEF"[value & 15]);
}

void ProbeReport(const char* name, uint16_t error)
{
    if (ProbeOut.length)
        TextAppend(ProbeOut, ' ');
    TextAppend(ProbeOut, name);
    TextAppend(ProbeOut, '=');
    TextAppendNumber(ProbeOut, error);
}

void ProbeCount(uint32_t count)
{
    TextAppend(ProbeOut, ',');
    TextAppendNumber(ProbeOut, count);
}

void ProbeFlush()
{
    TextAppend(ProbeOut, "\r\n");
    StandardOutputWrite(ProbeOut.chars, ProbeOut.length);
    TextClear(ProbeOut);
}

void ProbeFileSteps() { Steps(FileStep); }
void ProbeDiskSteps() { Steps(DiskStep); }
