// int 13h on the scenario's hard disks, drive 80h + n: reset, read and
// write one sector by the CHS bytes through the disk's geometry, test drive
// ready. Every call is recorded; addresses outside the geometry and the
// scenario's disk faults (staged as on the scripted PC) fail as a BIOS
// reports it, carry set and AH the status, and a failing transfer moves
// what its fault says.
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
            std::vector<uint8_t> bytes = function == 0x03 ? ReadBytes(call.buffer, 512) : std::vector<uint8_t>(512);
            MoveSector(call, disks_[size_t(hardDisks_.Index(drive))], bytes.data());
            if (function == 0x02 && (call.Ok() || call.moved != Moved::Nothing))
                WriteBytes(call.buffer, bytes.data(), call.moved == Moved::FirstHalf ? 256 : 512);
        }
        run_.outcome.diskCalls.push_back(call);
        Set(UC_X86_REG_AX, uint16_t(call.status << 8 | (call.Ok() ? 1 : 0)));
        SetCarry(!call.Ok());
        return;
    }
    default:
        return Fail("int 13h AH=" + std::to_string(function) + " (decimal) is not served");
    }
}
