// int 13h, served once for every PC of the tests.
#include "support/bios_disk_service.h"

#include <cstdio>

void SectorStore::Move(DiskCall& call, size_t, int fd, uint8_t* bytes) { MoveSector(call, fd, bytes); }

void BiosDisks::Add(uint8_t drive, const DiskGeometry& geometry, const std::vector<DiskFault>& faults, int fd)
{
    disks_.push_back({drive, StagedDisk(geometry, faults), fd});
}

int BiosDisks::Index(uint8_t drive) const
{
    for (size_t n = 0; n < disks_.size(); ++n)
        if (disks_[n].drive == drive)
            return int(n);
    return -1;
}

uint8_t BiosDisks::HardDiskCount() const
{
    uint8_t count = 0;
    for (const Disk& disk : disks_)
        count += disk.drive >= 0x80;
    return count;
}

DiskCall BiosDisks::Begin(uint8_t function, uint8_t drive, uint8_t count, ChsBytes address)
{
    int index = Index(drive);
    if (index < 0 || function == 0x10) {
        bool transfer = function == 0x02 || function == 0x03;
        DiskCall call{function, drive, uint8_t(transfer ? count : 0), transfer ? address : ChsBytes{}};
        call.status = index < 0 ? BadCommand : 0;
        return call;
    }
    return disks_[size_t(index)].staged.Begin(function, drive, count, address);
}

namespace {
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

DiskAnswer Unknown(const DiskRegisters& in, const std::string& why)
{
    DiskAnswer answer;
    answer.known = false;
    answer.why = why;
    answer.call = {in.ah, in.dl, 0, {}, BadCommand};
    answer.ah = BadCommand;
    answer.al = in.al;
    answer.carry = true;
    return answer;
}
}  // namespace

DiskAnswer ServeInt13(const DiskRegisters& in, BiosDisks& disks, uint8_t* buffer, SectorStore* store)
{
    static SectorStore files;
    SectorStore& sectors = store ? *store : files;
    DiskAnswer answer;
    DiskCall& call = answer.call;
    switch (in.ah) {
    case 0x00:   // reset: AH the status, AL as it was
    case 0x10:   // test drive ready
        call = disks.Begin(in.ah, in.dl, 0, {});
        answer.al = in.al;
        break;
    case 0x02:   // read AL sectors to ES:BX
    case 0x03: { // write AL sectors from ES:BX
        if (in.al != 1)
            return Unknown(in, "int 13h AH=" + Hex(in.ah) + " for " + std::to_string(in.al) +
                                   " sectors: one sector per call is all the disks of the tests serve");
        call = disks.Begin(in.ah, in.dl, in.al, {in.dh, in.cl, in.ch});
        int index = disks.Index(in.dl);
        if (index >= 0 && (call.Ok() || call.moved != Moved::Nothing))
            sectors.Move(call, size_t(index), disks.Fd(size_t(index)), buffer);
        if (in.ah == 0x02)
            answer.delivered = call.Ok() || call.moved == Moved::Whole ? 512 : call.moved == Moved::FirstHalf ? 256 : 0;
        answer.al = call.Ok() ? 1 : 0;   // the sectors transferred
        break;
    }
    case 0x08:   // drive parameters
        call = disks.Begin(in.ah, in.dl, 0, {});
        answer.al = in.al;
        if (call.Ok()) {
            // As a BIOS answers for a hard disk: AX 0, CH and CL the last
            // cylinder and sector, DH the last head, DL the number of hard disks.
            answer.al = 0;
            answer.setsCxDx = true;
            answer.cx = uint16_t(call.address.cylinder << 8 | call.address.sector);
            answer.dx = uint16_t(call.address.head << 8 | disks.HardDiskCount());
        }
        break;
    default:
        return Unknown(in, "int 13h AH=" + Hex(in.ah) + " is not served");
    }
    answer.ah = call.status;
    answer.carry = !call.Ok();
    return answer;
}
