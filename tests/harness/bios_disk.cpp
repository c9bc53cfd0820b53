// int 13h on the scenario's hard disks, drive 80h + n: reset, read and
// write one sector by the CHS bytes through the disk's geometry, test drive
// ready. Every call is recorded; out-of-range addresses, the scenario's
// failing sectors and its failing read calls fail as a BIOS reports it, carry set and AH the status.
#include "harness/pc_machine.h"

#include <unistd.h>

void PcMachine::Int13()
{
    uint8_t function = AH();
    uint16_t cx = Get(UC_X86_REG_CX), dx = Get(UC_X86_REG_DX);
    uint8_t drive = uint8_t(dx), head = uint8_t(dx >> 8), cylinder = uint8_t(cx >> 8), sector = uint8_t(cx);
    int index = drive >= 0x80 && drive - 0x80 < int(scenario_.disks.size()) ? drive - 0x80 : -1;
    uint8_t status = index < 0 ? BadCommand : 0;
    uint32_t lba = 0;

    switch (function) {
    case 0x00:   // reset
    case 0x10:   // test drive ready
        run_.outcome.diskCalls.push_back({function, drive, 0, {}, status});
        break;
    case 0x02:   // read AL sectors to ES:BX
    case 0x03: { // write AL sectors from ES:BX
        if (AL() != 1)
            return Fail("int 13h AH=0" + std::to_string(function) + "h for " + std::to_string(AL()) +
                        " sectors: the program transfers one sector per call");
        if (status == 0 && function == 0x02 && scenario_.disks[index].failingReadCalls.count(readsSoFar_[index]++))
            status = BadEcc;
        if (status == 0) {
            const DiskSpec& disk = scenario_.disks[index];
            const DiskGeometry& g = disk.geometry;
            ChsBytes address{head, sector, cylinder};
            if (!g.Holds(address.Cylinder(), head, address.Sector())) {
                status = SectorNotFound;
            } else {
                lba = g.Lba(address.Cylinder(), head, address.Sector());
                uint32_t buffer = Linear(Get(UC_X86_REG_ES), Get(UC_X86_REG_BX));
                if (function == 0x02 && disk.failingReads.count(lba)) {
                    status = BadEcc;
                } else if (function == 0x03 && disk.failingWrites.count(lba)) {
                    status = WriteFault;
                } else if (function == 0x02) {
                    uint8_t bytes[512];
                    if (pread(disks_[index], bytes, 512, off_t(lba) * 512) == 512)
                        WriteBytes(buffer, bytes, 512);
                    else
                        status = SectorNotFound;
                } else {
                    std::vector<uint8_t> bytes = ReadBytes(buffer, 512);
                    if (pwrite(disks_[index], bytes.data(), 512, off_t(lba) * 512) != 512)
                        status = WriteFault;
                }
            }
        }
        DiskCall call{function, drive, AL(), {head, sector, cylinder}, status};
        call.lba = lba;
        call.buffer = Linear(Get(UC_X86_REG_ES), Get(UC_X86_REG_BX));
        run_.outcome.diskCalls.push_back(call);
        Set(UC_X86_REG_AX, uint16_t(status << 8 | (status == 0 ? 1 : 0)));
        SetCarry(status != 0);
        return;
    }
    default:
        return Fail("int 13h AH=" + std::to_string(function) + " (decimal) is not served");
    }
    Set(UC_X86_REG_AX, uint16_t(status << 8 | AL()));
    SetCarry(status != 0);
}
