// A PC emulated on unicorn, just enough to run a boot sector.
#include "boot/emulated_pc.h"
#include "layout/boot_sector.h"
#include "support/bios_disk_service.h"
#include "support/unicorn_leaks.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

#include "support/unicorn_pc.h"

const uint8_t BiosDisketteTable[11] = {0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x54, 0xF6, 0x01, 0x08};

namespace {

constexpr uint32_t MemorySize = 0x100000;
constexpr uint32_t SectorAddress = 0x7C00;
constexpr uint32_t HandOffAddress = 0x0900;
constexpr uint64_t InstructionLimit = 1000000;

struct Machine {
    UnicornPc pc;
    int image = -1;
    BiosDisks disks;
    EmulatedBoot boot;
};

void Stop(Machine& m, EmulatedEnd end, const std::string& fault = "")
{
    if (m.pc.Stopped())
        return;
    m.boot.end = end;
    m.boot.fault = fault;
    m.pc.Stop(fault);
}

void ServeDisk(Machine& m)
{
    uint16_t ax = m.pc.Get(UC_X86_REG_AX), cx = m.pc.Get(UC_X86_REG_CX), dx = m.pc.Get(UC_X86_REG_DX);
    DiskRegisters in{static_cast<uint8_t>(ax >> 8), static_cast<uint8_t>(ax), static_cast<uint8_t>(cx >> 8),
                     static_cast<uint8_t>(cx), static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx)};
    uint32_t buffer = m.pc.Get(UC_X86_REG_ES) * 16u + m.pc.Get(UC_X86_REG_BX);
    // A BIOS would serve more, but a boot sector that does more than reset
    // and read (a write above all) is at fault.
    if (in.ah != 0x00 && in.ah != 0x02) {
        DiskCall call;
        call.function = in.ah;
        call.drive = in.dl;
        m.boot.diskCalls.push_back(call);
        Stop(m, EmulatedEnd::Fault, "unexpected int 13h function " + std::to_string(in.ah));
        return;
    }
    uint8_t bytes[512] = {};
    DiskAnswer answer = ServeInt13(in, m.disks, bytes);
    answer.call.buffer = buffer;
    m.boot.diskCalls.push_back(answer.call);
    if (!answer.known) {
        Stop(m, EmulatedEnd::Fault, answer.why);
        return;
    }
    // A failing read can still deliver its data (or half of it), as its fault says.
    if (answer.delivered)
        m.pc.WriteBytes(buffer, bytes, answer.delivered);
    m.pc.Set(UC_X86_REG_AX, static_cast<uint16_t>(answer.ah << 8 | answer.al));
    m.pc.SetCarry(answer.carry);
}

// Like some real BIOSes, every service leaves BP, SI and DI changed.
void Clobber(UnicornPc& pc)
{
    for (int reg : {UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI})
        pc.Set(reg, 0xDEAD);
}

void OnInterrupt(void* data, uint32_t number)
{
    Machine& m = *static_cast<Machine*>(data);
    UnicornPc& pc = m.pc;
    uint16_t ax = pc.Get(UC_X86_REG_AX);
    if (number == 0x10 || number == 0x13 || number == 0x16)
        Clobber(pc);
    switch (number) {
    case 0x10:
        if (ax >> 8 != 0x0E) {
            Stop(m, EmulatedEnd::Fault, "unexpected int 10h function");
            return;
        }
        m.boot.teletype += static_cast<char>(ax & 0xFF);
        if (pc.Get(UC_X86_REG_BX) != 0x0007)
            m.boot.teletypeAsAgreed = false;
        return;
    case 0x13:
        ServeDisk(m);
        return;
    case 0x16:
        if (ax >> 8 != 0x00) {
            Stop(m, EmulatedEnd::Fault, "unexpected int 16h function");
            return;
        }
        ++m.boot.keyWaits;
        pc.Set(UC_X86_REG_AX, 0x1C0D);
        return;
    case 0x19:
        Stop(m, EmulatedEnd::Bootstrap);
        return;
    default:
        Stop(m, EmulatedEnd::Fault, "interrupt " + std::to_string(number));
    }
}

void OnCode(uc_engine* uc, uint64_t address, uint32_t, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    if (address == HandOffAddress)
        Stop(m, EmulatedEnd::HandedOff);
    else if (address < SectorAddress || address >= SectorAddress + 512)
        Stop(m, EmulatedEnd::Fault, "ran at linear address " + std::to_string(address));
    (void)uc;
}

}  // namespace

const char* Describe(EmulatedEnd end)
{
    switch (end) {
    case EmulatedEnd::HandedOff: return "handed off to 0070:0200";
    case EmulatedEnd::Bootstrap: return "called the bootstrap";
    case EmulatedEnd::Stuck: return "stuck";
    case EmulatedEnd::Fault: return "fault";
    }
    return "?";
}

EmulatedBoot BootEmulated(const std::vector<uint8_t>& sector, const std::string& image,
                          const DiskGeometry& geometry, const EmulatedFaults& faults)
{
    Machine m;
    m.image = open(image.c_str(), O_RDONLY);
    if (m.image < 0)
        throw std::runtime_error("cannot open " + image);
    uint8_t drive = sector.at(EbpbDriveNumber);
    m.disks.Add(drive, geometry, faults.disk, m.image);
    if (faults.bootDrive != drive)
        m.disks.Add(faults.bootDrive, geometry, {}, m.image);
    UnicornPc& pc = m.pc;
    uc_mem_map(pc.Engine(), 0, MemorySize, UC_PROT_ALL);

    // Nothing but the sector, the diskette table and its vector in memory.
    pc.WriteBytes(SectorAddress, sector.data(), 512);
    pc.WriteBytes(BiosTableSegment * 16u + BiosTableOffset, BiosDisketteTable, 11);
    pc.Write16(0x1E * 4, BiosTableOffset);
    pc.Write16(0x1E * 4 + 2, BiosTableSegment);

    // Registers as a BIOS might leave them: nothing useful but DL.
    const int junk[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_SI, UC_X86_REG_DI,
                        UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES};
    for (int reg : junk)
        pc.Set(reg, 0x5A5A);
    pc.Set(UC_X86_REG_DX, 0x5A00 | faults.bootDrive);
    pc.Set(UC_X86_REG_SS, 0x0030);
    pc.Set(UC_X86_REG_SP, 0x0100);
    pc.Set(UC_X86_REG_CS, 0);

    pc.HookInterrupts(OnInterrupt, &m);
    uc_hook code;
    uc_hook_add(pc.Engine(), &code, UC_HOOK_CODE, reinterpret_cast<void*>(OnCode), &m, 1, 0);
    uc_err err = uc_emu_start(pc.Engine(), SectorAddress, MemorySize, 0, InstructionLimit);
    if (err != UC_ERR_OK && m.boot.end != EmulatedEnd::Fault) {
        m.boot.end = EmulatedEnd::Fault;
        m.boot.fault = uc_strerror(err);
    }

    EmulatedBoot& b = m.boot;
    b.cs = pc.Get(UC_X86_REG_CS);
    b.bp = pc.Get(UC_X86_REG_BP);
    b.ds = pc.Get(UC_X86_REG_DS);
    b.es = pc.Get(UC_X86_REG_ES);
    b.ss = pc.Get(UC_X86_REG_SS);
    b.sp = pc.Get(UC_X86_REG_SP);
    b.dl = static_cast<uint8_t>(pc.Get(UC_X86_REG_DX));
    for (int i = 0; i < 4; ++i)
        b.stack[i] = pc.Read16(UnicornPc::Linear(b.ss, static_cast<uint16_t>(b.sp + 2 * i)));
    b.vectorOffset = pc.Read16(0x78);
    b.vectorSegment = pc.Read16(0x7A);
    std::vector<uint8_t> table = pc.ReadBytes(0x522, 11);
    std::copy(table.begin(), table.end(), b.tableCopy);
    b.firstDataSector = pc.Read16(0x7BFC) | uint32_t{pc.Read16(0x7BFE)} << 16;

    close(m.image);
    return b;
}
