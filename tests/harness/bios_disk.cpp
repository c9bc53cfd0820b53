// int 13h on the scenario's hard disks, drive 80h + n: reset, read and
// write one sector by the CHS bytes through the disk's geometry, drive
// parameters, test drive ready. Every call is recorded; addresses outside
// the geometry and the scenario's disk faults (staged as on the scripted
// PC) fail as a BIOS reports it, carry set and AH the status, and a failing
// transfer moves what its fault says. A write-behind cache, which hooks
// int 13h, keeps written sectors until it is asked to write them, and
// answers reads of them itself.
#include "harness/pc_machine.h"


void PcMachine::Int13()
{
    uint8_t function = AH();
    uint16_t cx = Get(UC_X86_REG_CX), dx = Get(UC_X86_REG_DX);
    uint8_t drive = uint8_t(dx);
    switch (function) {
    case 0x00:   // reset
    case 0x10: { // test drive ready
        DiskCall call = hardDisks_.Begin(function, drive, 0);
        run_.outcome.diskCalls.push_back(call);
        Set(UC_X86_REG_AX, uint16_t(call.status << 8 | AL()));
        SetCarry(!call.Ok());
        return;
    }
    case 0x02:   // read AL sectors to ES:BX
    case 0x03: { // write AL sectors from ES:BX
        if (AL() != 1)
            return Fail("int 13h AH=0" + std::to_string(function) + "h for " + std::to_string(AL()) +
                        " sectors: the program transfers one sector per call");
        DiskCall call = hardDisks_.Begin(function, drive, AL(), {uint8_t(dx >> 8), uint8_t(cx), uint8_t(cx >> 8)});
        call.buffer = Linear(Get(UC_X86_REG_ES), Get(UC_X86_REG_BX));
        if (hardDisks_.Index(drive) >= 0) {
            size_t disk = size_t(hardDisks_.Index(drive));
            std::vector<uint8_t> bytes = function == 0x03 ? ReadBytes(call.buffer, 512) : std::vector<uint8_t>(512);
            auto cached = cache_.find({disk, call.lba});
            if (function == 0x02 && call.Ok() && cached != cache_.end()) {
                bytes = cached->second;
            } else if (function == 0x03 && call.Ok() && options_.writeBehindCache) {
                cache_[{disk, call.lba}] = bytes;
            } else {
                // A failing write that still moves data goes past the cache,
                // so what the cache held of that sector is no longer true.
                if (function == 0x03 && cached != cache_.end())
                    cache_.erase(cached);
                MoveSector(call, disks_[disk], bytes.data());
            }
            if (function == 0x02 && (call.Ok() || call.moved != Moved::Nothing))
                WriteBytes(call.buffer, bytes.data(), call.moved == Moved::FirstHalf ? 256 : 512);
        }
        run_.outcome.diskCalls.push_back(call);
        Set(UC_X86_REG_AX, uint16_t(call.status << 8 | (call.Ok() ? 1 : 0)));
        SetCarry(!call.Ok());
        return;
    }
    case 0x08: { // drive parameters
        DiskCall call = hardDisks_.Begin(function, drive, 0);
        run_.outcome.diskCalls.push_back(call);
        SetCarry(!call.Ok());
        if (!call.Ok()) {
            Set(UC_X86_REG_AX, uint16_t(call.status << 8 | AL()));
            return;
        }
        // As a BIOS answers for a hard disk: AX 0, CH and CL the last
        // cylinder and sector, DH the last head, DL the number of hard
        // disks; BX, ES and DI are a diskette's business and stay.
        Set(UC_X86_REG_AX, 0);
        Set(UC_X86_REG_CX, uint16_t(call.address.cylinder << 8 | call.address.sector));
        Set(UC_X86_REG_DX, uint16_t(call.address.head << 8 | hardDisks_.Count()));
        return;
    }
    default:
        return Fail("int 13h AH=" + std::to_string(function) + " (decimal) is not served");
    }
}

// The cache's sectors go to their disks; the current directory's files, as
// they stand, are on the disk from now on.
void PcMachine::FlushCache()
{
    for (const auto& [where, bytes] : cache_)
        if (pwrite(disks_[where.first], bytes.data(), 512, off_t(where.second) * 512) != 512)
            Fail("the cache could not write sector " + std::to_string(where.second));
    cache_.clear();
    filesOnDisk_ = workspace_.Files();
}
