// int 21h as the program uses it: vectors, the one file in the current
// directory (host_files gives the DOS semantics: read-only files refuse a
// read/write open and a delete, DOS error numbers; names match in any case),
// delete and rename, handle 1 as standard output, free space, DOS's buffers
// and the exit. The scenario's file faults are injected as in the in-process
// run; one of 150-165 is a critical error (code 00h-0Fh), which goes to the
// program's int 24h handler as DOS calls it, with the answers the scenario
// lets DOS allow. And int 2Fh for a resident write-behind disk cache.
#include "harness/pc_machine.h"

#include <cstdio>
#include "platform/host/files/dos_files.h"
#include "platform/platform.h"

namespace {
constexpr uint16_t FileHandle = 5;   // the first one after DOS's standard handles
constexpr uint16_t InvalidHandle = 6, FailOnInt24 = 0x53, SeekError = 0x19;
constexpr uint8_t AnswerIgnore = 0, AnswerRetry = 1, AnswerAbort = 2, AnswerFail = 3;   // of an int 24h handler
constexpr uint8_t DiskDriveC = 2;
constexpr int RetriesServed = 16;

std::string Hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}
}  // namespace

static uint16_t InjectedError(const PcMachine& pc, const char* call) { return pc.files_.Error(call); }

// A DOS name at segment:offset, as DOS stores it: upper case.
static bool Name(PcMachine& pc, uint16_t segment, uint16_t offset, std::string& name)
{
    uint32_t at = PcMachine::Linear(segment, offset);
    name.clear();
    for (uint8_t c; (c = pc.Read8(at)) != 0; ++at) {
        if (name.size() >= 127)
            break;
        name += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (name.find_first_of(":\\/") != std::string::npos) {
        pc.Fail("int 21h AH=" + Hex2(pc.AH()) + "h with \"" + name +
                "\": names with a drive or a directory are not served");
        return false;
    }
    return true;
}

static bool Name(PcMachine& pc, std::string& name)
{
    return Name(pc, pc.Get(UC_X86_REG_DS), pc.Get(UC_X86_REG_DX), name);
}

// As DOS calls the int 24h handler: on the program's stack, below the
// registers of the int 21h call (AX on top, then BX CX DX SI DI BP DS ES,
// then its return address and flags) and the handler's own return address;
// AH the kind (a disk error: bit 0 a write, bits 1-2 the area, bits 3-5 the
// answers allowed), AL the drive, the error code in DI's low byte (the high
// byte undefined), BP:SI the device header, DS and ES DOS's own.
static void CriticalError(PcMachine& pc, uint8_t code, bool writing)
{
    if (!pc.VectorTakenOver(0x24))
        return pc.Fail("a critical error (" + std::to_string(FirstCriticalError + code) +
                       ") met DOS's own int 24h handler, which asks Abort, Retry, Fail");
    ++pc.run_.criticalErrors;
    pc.pendingCall_ = pc.Save();
    pc.pendingAllowed_ = pc.files_.CriticalAllowed();
    uint8_t function = pc.AH();
    uint8_t area = function == 0x3F || function == 0x40 ? 0x06 : 0x04;   // the data area, a directory
    uint16_t ss = pc.Get(UC_X86_REG_SS), sp = pc.Get(UC_X86_REG_SP);
    auto push = [&](uint16_t value) {
        sp = uint16_t(sp - 2);
        pc.Write16(PcMachine::Linear(ss, sp), value);
    };
    push(pc.Get(UC_X86_REG_FLAGS));
    push(pc.Get(UC_X86_REG_CS));
    push(pc.Get(UC_X86_REG_IP));
    for (int reg : {UC_X86_REG_ES, UC_X86_REG_DS, UC_X86_REG_BP, UC_X86_REG_DI, UC_X86_REG_SI, UC_X86_REG_DX,
                    UC_X86_REG_CX, UC_X86_REG_BX, UC_X86_REG_AX})
        push(pc.Get(reg));
    pc.Set(UC_X86_REG_SP, sp);
    pc.pendingSp_ = sp;
    pc.Interrupt(0x24);
    // Returns to the stub, not to the program.
    sp = pc.Get(UC_X86_REG_SP);
    pc.Write16(PcMachine::Linear(ss, uint16_t(sp + 2)), RomSegment);
    pc.Write16(PcMachine::Linear(ss, sp), CriticalReturnStub);
    pc.Set(UC_X86_REG_AX, uint16_t((pc.pendingAllowed_ | area | (writing ? 1 : 0)) << 8 | DiskDriveC));
    pc.Set(UC_X86_REG_DI, uint16_t(0x5A00 | code));
    pc.Set(UC_X86_REG_BP, RomSegment);
    pc.Set(UC_X86_REG_SI, DeviceHeader);
    pc.Set(UC_X86_REG_DS, DosSegment);
    pc.Set(UC_X86_REG_ES, DosSegment);
}

// The call's result: carry clear with AX, or carry set with the error. A
// critical error first asks the program's int 24h handler.
static void Result(PcMachine& pc, uint16_t error, uint16_t ax, bool writing)
{
    if (error >= FirstCriticalError && error <= LastCriticalError)
        return CriticalError(pc, uint8_t(error - FirstCriticalError), writing);
    pc.Set(UC_X86_REG_AX, error ? error : ax);
    pc.SetCarry(error != 0);
}

// Back from the int 24h handler, as DOS takes its answer: an Ignore or a
// Retry that is not allowed becomes a Fail, a Fail that is not allowed an
// Abort. Fail makes the call fail with 53h; Retry issues it again; Abort
// ends the program. Ignore, which goes on as if the call had worked, is not
// served: the program never gives it.
void PcMachine::CriticalHandlerReturned()
{
    if (Get(UC_X86_REG_SP) != pendingSp_)
        return Fail("the program's int 24h handler returned with SP " + std::to_string(Get(UC_X86_REG_SP)) +
                    " instead of " + std::to_string(pendingSp_));
    uint8_t answer = AL();
    if ((answer == AnswerIgnore && !(pendingAllowed_ & AllowIgnore)) ||
        (answer == AnswerRetry && !(pendingAllowed_ & AllowRetry)))
        answer = AnswerFail;
    if (answer == AnswerFail && !(pendingAllowed_ & AllowFail))
        answer = AnswerAbort;
    if (answer != AnswerRetry)
        retries_ = 0;
    switch (answer) {
    case AnswerFail:
        Restore(pendingCall_);
        Set(UC_X86_REG_AX, FailOnInt24);
        SetCarry(true);
        return;
    case AnswerRetry:
        // DOS retries as often as it is asked; a staged fault stays.
        if (++retries_ == RetriesServed)
            return Fail("the program's int 24h handler answered Retry " + std::to_string(RetriesServed) +
                        " times in a row, and DOS would go on retrying");
        Restore(pendingCall_);
        return Int21();
    case AnswerAbort:
        return Terminate(std::nullopt);
    case AnswerIgnore:
        return Fail("the program's int 24h handler answered Ignore, which the PC emulator does not serve");
    default:
        return Fail("the program's int 24h handler answered " + std::to_string(AL()) + ", which is no answer");
    }
}

static bool OwnHandle(PcMachine& pc)
{
    if (pc.fileOpen_ && pc.Get(UC_X86_REG_BX) == FileHandle)
        return true;
    Result(pc, InvalidHandle, 0, false);
    return false;
}

// Reads and writes go where the last seek left the file; host_files only
// knows its own position, so any other seek than to where it stands, the
// end for the size and back to the start, is refused loudly.
static bool AtHostPosition(PcMachine& pc)
{
    if (pc.filePosition_ == pc.hostPosition_)
        return true;
    pc.Fail("int 21h AH=" + Hex2(pc.AH()) + "h at file position " + std::to_string(pc.filePosition_) +
            ": only reading and writing where the last transfer ended is served");
    return false;
}

// AH=5Bh create new (fails with 50h when the name exists) / AH=3Dh open
// with AL=00h (read) or 02h (read and write).
static void Open(PcMachine& pc, bool create)
{
    std::string name;
    if (!Name(pc, name))
        return;
    if (create && pc.Get(UC_X86_REG_CX) != 0)
        return pc.Fail("int 21h AH=5Bh with attributes " + Hex2(pc.Get(UC_X86_REG_CX)) + "h is not served");
    if (!create && pc.AL() != 0x00 && pc.AL() != 0x02)
        return pc.Fail("int 21h AX=3D" + Hex2(pc.AL()) + "h: the program opens files for reading (AL=00h) "
                       "or for reading and writing (AL=02h)");
    bool writable = create || pc.AL() == 0x02;
    uint16_t error = create ? pc.files_.CreateError() : InjectedError(pc, "open");
    if (error == 0)
        error = create ? HostFileCreateNew(name.c_str())
                       : writable ? HostFileOpenExisting(name.c_str()) : HostFileOpenForReading(name.c_str());
    if (error == FileNotRegular)
        error = 5;   // DOS opens no directory (or device by a file's name): access denied
    if (error == 0) {
        pc.fileOpen_ = true;
        pc.fileWritable_ = writable;
        pc.filePosition_ = pc.hostPosition_ = 0;
    }
    Result(pc, error, FileHandle, create);
}

// Without SHARE, DOS deletes or renames an open file and leaves its handle
// pointing at freed clusters; the program must close its file first.
static bool NoFileOpen(PcMachine& pc)
{
    if (!pc.fileOpen_)
        return true;
    pc.Fail("int 21h AH=" + Hex2(pc.AH()) + "h while the program's file is open");
    return false;
}

// AH=41h: 02h when there is no such file, 05h for a read-only one.
static void Delete(PcMachine& pc)
{
    std::string name;
    if (!Name(pc, name) || !NoFileOpen(pc))
        return;
    uint16_t error = InjectedError(pc, "delete");
    if (error == 0)
        error = HostFileDelete(name.c_str());
    Result(pc, error, 0, true);
}

// AH=56h, DS:DX to ES:DI: 02h when the first name does not exist, 05h when
// the second one does (DOS never renames over a file).
static void Rename(PcMachine& pc)
{
    std::string from, to;
    if (!Name(pc, from) || !Name(pc, pc.Get(UC_X86_REG_ES), pc.Get(UC_X86_REG_DI), to) || !NoFileOpen(pc))
        return;
    uint16_t error = InjectedError(pc, "rename");
    if (error == 0 && !HostFileNamed(from.c_str()))
        error = 2;
    if (error == 0 && HostFileNamed(to.c_str()))
        error = 5;
    if (error == 0)
        error = HostFileReplace(from.c_str(), to.c_str());
    Result(pc, error, 0, true);
}

static void Read(PcMachine& pc)
{
    if (!OwnHandle(pc) || !AtHostPosition(pc))
        return;
    uint16_t count = pc.Get(UC_X86_REG_CX), done = 0;
    std::vector<uint8_t> bytes(count);
    uint16_t error = InjectedError(pc, "read");
    if (error == 0)
        error = HostFileRead(bytes.data(), count, done);
    pc.WriteBytes(PcMachine::Linear(pc.Get(UC_X86_REG_DS), pc.Get(UC_X86_REG_DX)), bytes.data(), done);
    pc.filePosition_ = pc.hostPosition_ += done;
    Result(pc, error, done, false);
}

static void Write(PcMachine& pc)
{
    uint16_t count = pc.Get(UC_X86_REG_CX);
    std::vector<uint8_t> bytes = pc.ReadBytes(PcMachine::Linear(pc.Get(UC_X86_REG_DS), pc.Get(UC_X86_REG_DX)), count);
    if (pc.Get(UC_X86_REG_BX) == 1) {
        pc.run_.outcome.standardOutput.append(bytes.begin(), bytes.end());
        return Result(pc, 0, count, true);
    }
    if (!OwnHandle(pc) || !AtHostPosition(pc))
        return;
    if (!pc.fileWritable_)
        return Result(pc, 5, 0, true);   // opened for reading only
    uint16_t done = 0, error = InjectedError(pc, "write");
    if (error == 0) {
        error = HostFileWrite(bytes.data(), pc.files_.Room(count), done);
        pc.files_.Stored(done);
    }
    pc.filePosition_ = pc.hostPosition_ += done;
    Result(pc, error, done, true);
}

static void Seek(PcMachine& pc)
{
    if (!OwnHandle(pc))
        return;
    uint8_t origin = pc.AL();
    int32_t offset = int32_t(uint32_t(pc.Get(UC_X86_REG_CX)) << 16 | pc.Get(UC_X86_REG_DX));
    if (origin > 2)
        return pc.Fail("int 21h AX=42" + Hex2(origin) + "h is not served");
    uint16_t error = InjectedError(pc, "size");
    uint32_t size = 0;
    if (error == 0 && origin == 2)
        error = HostFileSize(size);
    if (error)
        return Result(pc, error, 0, false);
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(pc.filePosition_) : int64_t(size);
    int64_t position = base + offset;
    if (position < 0)
        return Result(pc, SeekError, 0, false);
    pc.filePosition_ = uint32_t(position);
    pc.Set(UC_X86_REG_DX, uint16_t(position >> 16));
    Result(pc, 0, uint16_t(position), false);
}

static void Close(PcMachine& pc)
{
    if (!OwnHandle(pc))
        return;
    uint16_t error = HostFileClose();
    pc.fileOpen_ = false;
    if (uint16_t injected = InjectedError(pc, "close"))
        error = injected;
    Result(pc, error, 0, true);
}

static void FreeSpace(PcMachine& pc)
{
    uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
    if (const auto* injected = pc.files_.FreeSpace()) {
        sectorsPerCluster = (*injected)[0];
        freeClusters = (*injected)[1];
        bytesPerSector = (*injected)[2];
    } else {
        HostDriveFreeSpace(uint8_t(pc.Get(UC_X86_REG_DX)), sectorsPerCluster, freeClusters, bytesPerSector);
    }
    pc.Set(UC_X86_REG_AX, sectorsPerCluster);
    pc.Set(UC_X86_REG_BX, freeClusters);
    pc.Set(UC_X86_REG_CX, bytesPerSector);
    pc.Set(UC_X86_REG_DX, 0xFFFF);   // total clusters: not the program's concern
}

void PcMachine::Int21()
{
    uint8_t function = AH();
    // Code that DOS's terminate address runs only puts vectors back.
    if (Terminated() && function != 0x25)
        return Fail("int 21h AH=" + Hex2(function) + "h after DOS ended the program");
    if (options_.ctrlCAtDosFunction == function && !ctrlCReported_) {
        ctrlCReported_ = true;
        if (!VectorTakenOver(0x23))
            return Fail("DOS reported Ctrl-C during int 21h AH=" + Hex2(function) +
                        "h, and its own int 23h handler would end the program");
        Interrupt(0x23);
        uint16_t sp = Get(UC_X86_REG_SP);
        Write16(Linear(Get(UC_X86_REG_SS), uint16_t(sp + 2)), RomSegment);
        Write16(Linear(Get(UC_X86_REG_SS), sp), CtrlCReturnStub);
        return;
    }
    switch (function) {
    case 0x25:   // vector AL := DS:DX
        Write16(AL() * 4u, Get(UC_X86_REG_DX));
        Write16(AL() * 4u + 2, Get(UC_X86_REG_DS));
        return;
    case 0x35:   // vector AL in ES:BX
        Set(UC_X86_REG_BX, Read16(AL() * 4u));
        Set(UC_X86_REG_ES, Read16(AL() * 4u + 2));
        return;
    case 0x5B: return Open(*this, true);
    case 0x3D: return Open(*this, false);
    case 0x41: return Delete(*this);
    case 0x56: return Rename(*this);
    case 0x3E: return Close(*this);
    case 0x3F: return Read(*this);
    case 0x40: return Write(*this);
    case 0x42: return Seek(*this);
    case 0x36: return FreeSpace(*this);
    case 0x0D: return;   // DOS writes its buffers, which the emulator does not keep
    case 0x4C: return Terminate(AL());
    default:
        return Fail("int 21h AH=" + Hex2(function) + "h is not served");
    }
}

// int 2Fh AX=4A10h, a resident disk cache's interface, BX the command. The
// installation check (BX=0000h) must come with CX=EBABh: without it, a
// compressed-drive driver loaded before any cache ends the caller. A cache
// answers it with AX=BABEh and its figures in BX CX DX SI DI BP, and may
// change DS on the way; with none, nothing answers and AX stays. BX=0001h
// makes the cache write what it holds.
void PcMachine::Int2F()
{
    uint16_t ax = Get(UC_X86_REG_AX), bx = Get(UC_X86_REG_BX);
    if (ax != 0x4A10 || bx > 1)
        return Fail("int 2Fh AX=" + Hex2(ax >> 8) + Hex2(ax) + "h BX=" + Hex2(bx >> 8) + Hex2(bx) +
                    "h is not served");
    if (bx == 0) {
        ++run_.cacheChecks;
        if (Get(UC_X86_REG_CX) != 0xEBAB)
            return Fail("int 2Fh AX=4A10h BX=0000h without CX=EBABh: a compressed-drive driver would end the program");
        if (!options_.writeBehindCache)
            return;
        Set(UC_X86_REG_AX, 0xBABE);
        Set(UC_X86_REG_BP, 0x0500);   // version 5.0
        Set(UC_X86_REG_CX, uint16_t(cache_.size()));
        for (int reg : {UC_X86_REG_BX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI})
            Set(reg, 0x1234);
        Set(UC_X86_REG_DS, DosSegment);
        return;
    }
    ++run_.cacheFlushes;
    if (options_.writeBehindCache)
        FlushCache();
}
