// The emulated PC's memory, registers and run loop: sets up the PSP, the
// vectors, the BIOS data area and the registers as DOS leaves them for a
// .COM, dispatches each INT to its service, injects the interrupts that
// the scenario causes (Ctrl-Break, DOS's Ctrl-C and critical errors) and
// ends the program as DOS does, through its terminate address.
#include "harness/pc_machine.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <time.h>
#include <unistd.h>
#include "platform/host/terminal/cp437.h"
#include "platform/host/files/dos_files.h"
#include "support/unicorn_leaks.h"

namespace {
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Register order of a Snapshot.
constexpr int SnapshotRegisters[13] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                                       UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP,
                                       UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_CS,
                                       UC_X86_REG_IP};

// Opcodes and prefixes that an 8086 or a 286 does not have (first byte).
bool Needs386(uint8_t opcode) { return opcode == 0x66 || opcode == 0x67 || opcode == 0x64 || opcode == 0x65 || opcode == 0x0F; }
bool Needs186(uint8_t opcode)
{
    return (opcode >= 0x60 && opcode <= 0x62) || (opcode >= 0x68 && opcode <= 0x6F) || opcode == 0xC0 ||
           opcode == 0xC1 || opcode == 0xC8 || opcode == 0xC9;
}
}  // namespace

// The unicorn callbacks, forwarding to the machine.
struct Hooks {
    static void Interrupt(void* data, uint32_t number)
    {
        PcMachine& pc = *static_cast<PcMachine*>(data);
        if (pc.Finished())
            return;
        uint16_t cs = pc.Get(UC_X86_REG_CS);
        if (number == 0x10 || number == 0x13 || number == 0x16 || number == 0x21 || number == 0x2F) {
            std::string call = std::to_string(pc.run_.services.size());
            if (pc.options_.powerOffAtService == pc.run_.services.size())
                return pc.Fail("powered off before service call " + call);
            if (pc.options_.powerOffAtText) {
                pc.LoadScreen();
                if (pc.screen_.Text().find(*pc.options_.powerOffAtText) != std::string::npos)
                    return pc.Fail("powered off with \"" + *pc.options_.powerOffAtText +
                                   "\" on the screen, before service call " + call);
            }
            pc.run_.services.push_back({uint8_t(number), pc.AH()});
        }
        switch (number) {
        case 0x10: pc.Int10(); return;
        case 0x13: pc.Int13(); return;
        case 0x16: pc.Int16(); return;
        case 0x21: pc.Int21(); return;
        case 0x2F: pc.Int2F(); return;
        case CriticalReturnVector:
            if (cs == RomSegment)
                return pc.CriticalHandlerReturned();
            break;
        case ParentReturnVector:
            if (cs == RomSegment)
                return pc.ParentResumed();
            break;
        case CtrlCReturnVector:
            if (cs == RomSegment)
                return pc.Fail("the program's int 23h handler returned to DOS instead of ending the program");
            break;
        case 0x00:
            return pc.Fail("division by zero (int 00h) at " + pc.Where());
        case 0x06:
            return pc.Fail("invalid instruction (int 06h) at " + pc.Where());
        }
        pc.Fail("int " + Hex(number, 2) + "h (AX=" + Hex(pc.Get(UC_X86_REG_AX), 4) + ") at " + pc.Where() +
                " is not served by the PC emulator");
    }

    static void TailRead(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void* data)
    {
        PcMachine& pc = *static_cast<PcMachine*>(data);
        if (!pc.Finished())
            pc.KeyboardPolled();
    }

    static bool Unmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* data)
    {
        PcMachine& pc = *static_cast<PcMachine*>(data);
        const char* what = type == UC_MEM_FETCH_UNMAPPED ? "ran into" : type == UC_MEM_WRITE_UNMAPPED ? "wrote to" : "read from";
        pc.Fail(std::string("the program ") + what + " unmapped memory at " + Hex(unsigned(address), 5) + "h (" +
                pc.Where() + "): an offset beyond its 64 KiB segment?");
        return false;
    }

    static bool InvalidInstruction(uc_engine*, void* data)
    {
        PcMachine& pc = *static_cast<PcMachine*>(data);
        pc.Fail("invalid instruction at " + pc.Where());
        return false;
    }

    static void Code(uc_engine*, uint64_t address, uint32_t, void* data)
    {
        static_cast<PcMachine*>(data)->ProcessorHook(address);
    }
};

PcMachine::PcMachine(const Scenario& scenario, const Workspace& workspace, const MachineOptions& options)
    : scenario_(scenario), workspace_(workspace), options_(options), videoMode_(options.videoMode)
{
    for (size_t n = 0; n < scenario.disks.size(); ++n) {
        disks_.push_back(open(workspace.DiskPath(n).c_str(), O_RDWR | O_CLOEXEC));
        hardDisks_.Add(uint8_t(0x80 + n), scenario.disks[n].geometry, scenario.disks[n].faults, disks_.back());
    }
    files_ = StagedFiles(scenario.fileFaults);
}

PcMachine::~PcMachine()
{
    for (int fd : disks_)
        if (fd >= 0)
            close(fd);
    if (fileOpen_)
        HostFileClose();
}

std::string PcMachine::Where() const { return Hex(Get(UC_X86_REG_CS), 4) + ":" + Hex(Get(UC_X86_REG_IP), 4); }

void PcMachine::Fail(const std::string& why)
{
    if (Stopped())
        return;
    run_.outcome.failure = why;
    Stop(why);
}

// As DOS ends a program, whatever the way: the open file closed, the
// terminate address, Ctrl-C and critical error vectors (22h-24h) copied back
// from the PSP and nothing else, then a far jump to the terminate address
// (int 22h) on the parent's stack. The program's memory is freed, but
// nothing reuses it: code of the program's that the terminate address
// points at still runs. The run ends when the parent has control again.
void PcMachine::Terminate(std::optional<uint8_t> code)
{
    terminated_ = true;
    exitCode_ = code;
    if (fileOpen_) {
        HostFileClose();
        fileOpen_ = false;
    }
    uint32_t psp = Linear(PspSegment, 0);
    for (int i = 0; i < 3; ++i)
        WriteBytes(uint32_t((0x22 + i) * 4), ReadBytes(psp + 0x0A + uint32_t(i) * 4, 4).data(), 4);
    Set(UC_X86_REG_SS, ParentStackSegment);
    Set(UC_X86_REG_SP, ParentStackTop);
    Set(UC_X86_REG_CS, uint16_t(Vector(0x22) >> 16));
    Set(UC_X86_REG_IP, uint16_t(Vector(0x22)));
    if (Vector(0x22) == initialVectors_[0x22])
        ParentResumed();
}

// The parent's stack as DOS gave it; every vector as the program found it,
// as a DOS kernel that goes on needs them (one into the freed memory of the
// program hangs the PC at its next use); and, as a DOS kernel that reads the
// BIOS break flag after a program would see it, nothing of a Ctrl-Break
// left over.
void PcMachine::ParentResumed()
{
    if (Get(UC_X86_REG_SS) != ParentStackSegment || Get(UC_X86_REG_SP) != ParentStackTop)
        return Fail("the parent got control back with SS:SP " + Hex(Get(UC_X86_REG_SS), 4) + ":" +
                    Hex(Get(UC_X86_REG_SP), 4) + " instead of the stack DOS gave it");
    for (int n = 0; n < 256; ++n) {
        if (!VectorTakenOver(uint8_t(n)))
            continue;
        uint32_t vector = Vector(uint8_t(n));
        uint32_t linear = Linear(uint16_t(vector >> 16), uint16_t(vector));
        bool intoProgram = linear >= Linear(PspSegment, 0) && linear < Linear(MemoryTopSegment, 0);
        return Fail("the program ended with int " + Hex(n, 2) + "h still pointing at " + Hex(vector >> 16, 4) +
                    ":" + Hex(vector & 0xFFFF, 4) + (intoProgram ? ", into its freed memory" : ", not as it found it"));
    }
    std::string leftOver = BreakLeftForDos(*this);
    if (!leftOver.empty())
        return Fail("the break was left for DOS: " + leftOver);
    run_.aborted = !exitCode_;
    if (exitCode_)
        run_.outcome.exitCode = *exitCode_;
    Stop("");
}

// As the CPU does for an interrupt: FLAGS, CS, IP pushed, IF and TF clear.
void PcMachine::Interrupt(uint8_t vector)
{
    uint16_t ss = Get(UC_X86_REG_SS), sp = Get(UC_X86_REG_SP);
    uint16_t flags = Get(UC_X86_REG_FLAGS);
    Write16(Linear(ss, uint16_t(sp - 2)), flags);
    Write16(Linear(ss, uint16_t(sp - 4)), Get(UC_X86_REG_CS));
    Write16(Linear(ss, uint16_t(sp - 6)), Get(UC_X86_REG_IP));
    Set(UC_X86_REG_SP, uint16_t(sp - 6));
    Set(UC_X86_REG_FLAGS, uint16_t(flags & ~0x0300));
    Set(UC_X86_REG_CS, uint16_t(Vector(vector) >> 16));
    Set(UC_X86_REG_IP, uint16_t(Vector(vector)));
}

// After a stop inside a hook unicorn reports the start of the block of code,
// not the instruction the hook ran in, and resuming there would run the
// instructions between twice. The hook's own CS:IP is kept instead; a memory
// hook's instruction is abandoned at the stop and runs again whole.
void PcMachine::StopInHook()
{
    stoppedAt_ = {Get(UC_X86_REG_CS), Get(UC_X86_REG_IP)};
    uc_emu_stop(uc_);
}

void PcMachine::RequestInterrupt(uint8_t vector)
{
    pendingInterrupt_ = vector;
    StopInHook();
}

PcMachine::Snapshot PcMachine::Save() const
{
    Snapshot snapshot;
    for (int i = 0; i < 13; ++i)
        snapshot.registers[i] = Get(SnapshotRegisters[i]);
    return snapshot;
}

void PcMachine::Restore(const Snapshot& snapshot)
{
    for (int i = 0; i < 13; ++i)
        Set(SnapshotRegisters[i], snapshot.registers[i]);
}

// An 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear:
// the word a PUSHF left is corrected before the next instruction runs. And
// neither may run an instruction it does not have.
void PcMachine::ProcessorHook(uint64_t address)
{
    if (Stopped())
        return;
    if (lastWasPushf_) {
        uint32_t top = Linear(Get(UC_X86_REG_SS), Get(UC_X86_REG_SP));
        uint16_t flags = Read16(top);
        Write16(top, options_.processor == Processor::i8086 ? flags | 0xF000 : flags & 0x0FFF);
    }
    uint8_t opcode = Read8(uint32_t(address));
    lastWasPushf_ = opcode == 0x9C;
    const char* name = options_.processor == Processor::i8086 ? "an 8086" : "a 286";
    if (Needs386(opcode) || (options_.processor == Processor::i8086 && Needs186(opcode)))
        Fail(std::string("the program ran an instruction (") + Hex(opcode, 2) + "h at " + Where() + ") that " +
             name + " does not have");
}

void PcMachine::SetUp(const std::vector<uint8_t>& program)
{
    uc_mem_map(uc_, 0x00000, 0x20000, UC_PROT_ALL);
    uc_mem_map(uc_, 0x30000, 0x70000, UC_PROT_ALL);
    uc_mem_map(uc_, 0xA0000, 0x20000, UC_PROT_ALL);
    uc_mem_map(uc_, 0xF0000, 0x10000, UC_PROT_READ | UC_PROT_EXEC | UC_PROT_WRITE);

    // DOS does not clear memory: the program's segment holds leftovers.
    std::vector<uint8_t> leftovers(0x10000, 0xA5);
    WriteBytes(Linear(PspSegment, 0), leftovers.data(), leftovers.size());

    for (int n = 0; n < 256; ++n) {
        Write8(Linear(RomSegment, uint16_t(DefaultVectorStubs + n)), 0xCF);   // IRET
        Write16(uint32_t(n * 4), uint16_t(DefaultVectorStubs + n));
        Write16(uint32_t(n * 4 + 2), RomSegment);
        initialVectors_[n] = Vector(uint8_t(n));
    }
    // The parent that started the program: DOS jumps here once it has
    // ended the program (int 22h and the PSP's terminate address).
    Write16(0x22 * 4, ParentReturnStub);
    initialVectors_[0x22] = Vector(0x22);
    const uint8_t criticalReturn[] = {0xCD, CriticalReturnVector}, ctrlCReturn[] = {0xCD, CtrlCReturnVector},
                  parentReturn[] = {0xCD, ParentReturnVector};
    WriteBytes(Linear(RomSegment, CriticalReturnStub), criticalReturn, 2);
    WriteBytes(Linear(RomSegment, CtrlCReturnStub), ctrlCReturn, 2);
    WriteBytes(Linear(RomSegment, ParentReturnStub), parentReturn, 2);

    // The BIOS data area: an empty keyboard ring, the video state.
    Write16(BiosData + KeyboardHead, RingStart);
    Write16(BiosData + KeyboardTail, RingStart);
    Write16(BiosData + RingStartWord, RingStart);
    Write16(BiosData + RingEndWord, RingEnd);
    Write8(BiosData + 0x49, videoMode_);
    Write16(BiosData + 0x4A, videoMode_ <= 1 ? 40 : 80);
    Write16(BiosData + 0x50, 0);
    Write8(BiosData + 0x84, 24);
    for (uint32_t page : {0xB0000u, 0xB8000u})
        for (uint32_t cell = 0; cell < 80 * 25; ++cell)
            Write16(page + cell * 2, 0x0720);

    // The PSP: INT 20h, the memory top, the vectors DOS restores, the tail.
    uint32_t psp = Linear(PspSegment, 0);
    std::vector<uint8_t> zeros(0x100, 0);
    WriteBytes(psp, zeros.data(), zeros.size());
    Write16(psp + 0x00, 0x20CD);
    Write16(psp + 0x02, MemoryTopSegment);
    for (int i = 0; i < 3; ++i) {
        Write16(psp + 0x0A + i * 4, uint16_t(initialVectors_[0x22 + i]));
        Write16(psp + 0x0C + i * 4, uint16_t(initialVectors_[0x22 + i] >> 16));
    }
    std::string tail;
    if (options_.commandTail) {
        tail = *options_.commandTail;
    } else {
        for (const std::string& argument : scenario_.arguments)
            tail += " " + Cp437FromUtf8(argument);
    }
    if (tail.size() > 126)
        tail.resize(126);
    Write8(psp + 0x80, uint8_t(tail.size()));
    WriteBytes(psp + 0x81, tail.data(), tail.size());
    Write8(psp + 0x81 + uint32_t(tail.size()), '\r');

    WriteBytes(Linear(PspSegment, 0x100), program.data(), program.size());
    Write16(Linear(PspSegment, 0xFFFE), 0);

    // Registers as DOS leaves them; the high halves are not cleared.
    uint32_t high = 0x00010000;
    for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI})
        uc_reg_write(uc_, reg, &high);
    uint32_t ecx = high | uint32_t(program.size()), esp = high | 0xFFFE, ebp = high | 0x091C;
    uc_reg_write(uc_, UC_X86_REG_ECX, &ecx);
    uc_reg_write(uc_, UC_X86_REG_ESP, &esp);
    uc_reg_write(uc_, UC_X86_REG_EBP, &ebp);
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        Set(reg, PspSegment);
    Set(UC_X86_REG_IP, 0x100);
    uint32_t flags = 0x0202;
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);

    if (options_.writeBehindCache)
        filesOnDisk_ = workspace_.Files();

    uc_hook hook;
    HookInterrupts(Hooks::Interrupt, this);
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(Hooks::TailRead), this,
                BiosData + KeyboardTail, BiosData + KeyboardTail + 1);
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(Hooks::Unmapped), this, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(Hooks::InvalidInstruction), this, 1, 0);
    if (options_.processor != Processor::i386)
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(Hooks::Code), this,
                    Linear(PspSegment, 0x100), Linear(PspSegment, 0xFFFF));
}

void PcMachine::LoadScreen()
{
    std::vector<uint8_t> page = ReadBytes(TextPage(), 80 * 25 * 2);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            screen_.Put(c, r, page[(r * 80 + c) * 2], page[(r * 80 + c) * 2 + 1]);
}

void PcMachine::StoreScreen()
{
    std::vector<uint8_t> page(80 * 25 * 2);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            page[(r * 80 + c) * 2] = screen_.Character(c, r);
            page[(r * 80 + c) * 2 + 1] = screen_.Attribute(c, r);
        }
    WriteBytes(TextPage(), page.data(), page.size());
}

MachineRun PcMachine::Run(const std::vector<uint8_t>& program)
{
    SetUp(program);
    // The limit is on the processor time the emulation takes, not on the
    // clock: a loaded machine stretches the clock time of a run that ends.
    auto busy = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    double start = busy();
    while (!Stopped()) {
        double left = options_.timeLimitSeconds - (busy() - start);
        if (left <= 0) {
            Fail("the program ran for more than " + std::to_string(options_.timeLimitSeconds) +
                 " s without ending, at " + Where());
            break;
        }
        uint64_t begin = Linear(Get(UC_X86_REG_CS), Get(UC_X86_REG_IP));
        uc_err error = uc_emu_start(uc_, begin, 0, uint64_t(left * 1e6) + 1, 0);
        if (Stopped())
            break;
        if (error != UC_ERR_OK) {
            Fail(std::string("the CPU stopped: ") + uc_strerror(error) + " at " + Where());
            break;
        }
        if (stoppedAt_) {
            Set(UC_X86_REG_CS, stoppedAt_->first);
            Set(UC_X86_REG_IP, stoppedAt_->second);
            stoppedAt_.reset();
        }
        if (pendingInterrupt_ >= 0) {
            Interrupt(uint8_t(pendingInterrupt_));
            pendingInterrupt_ = -1;
            continue;
        }
        // Stopped by the clock (the machine is loaded): go on from here.
        size_t timedOut = 0;
        if (uc_query(uc_, UC_QUERY_TIMEOUT, &timedOut) == UC_ERR_OK && timedOut)
            continue;
        uint8_t opcode = Read8(Linear(Get(UC_X86_REG_CS), uint16_t(Get(UC_X86_REG_IP) - 1)));
        if (opcode == 0xF4)
            Fail("the program halted (HLT) at " + Where());
    }

    // A cache writes what it holds some time after the program has ended;
    // a power failure (or a run cut short) loses it.
    if (options_.writeBehindCache) {
        if (run_.outcome.failure.empty())
            FlushCache();
        else
            run_.filesOnDisk = filesOnDisk_;
    }

    Outcome& outcome = run_.outcome;
    outcome.callLog = true;
    LoadScreen();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            outcome.cells.push_back(uint16_t(screen_.Character(c, r) | screen_.Attribute(c, r) << 8));
    outcome.transcript = screen_.Transcript();
    outcome.screen = LastPage(outcome.transcript);
    run_.videoMode = videoMode_;
    return run_;
}

int MachineRun::Count(uint8_t vector, uint8_t function) const
{
    int count = 0;
    for (const ServiceCall& call : services)
        count += call.vector == vector && call.function == function;
    return count;
}

MachineRun RunComProgram(const std::string& comPath, const Scenario& scenario, const MachineOptions& options)
{
    std::ifstream in(comPath, std::ios::binary);
    if (!in) {
        MachineRun run;
        run.outcome.failure = "no program at " + comPath;
        return run;
    }
    std::vector<uint8_t> program(std::istreambuf_iterator<char>(in), {});
    Workspace workspace(scenario);
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(workspace.Directory().c_str()) != 0)
        throw std::runtime_error("cannot enter the scratch folder");
    MachineRun run;
    {
        PcMachine pc(scenario, workspace, options);
        run = pc.Run(program);
    }
    if (chdir(previous) != 0)
        throw std::runtime_error("cannot leave the scratch folder");
    workspace.Collect(scenario, run.outcome);
    if (run.filesOnDisk)
        run.outcome.filesAfter = *run.filesOnDisk;
    return run;
}
