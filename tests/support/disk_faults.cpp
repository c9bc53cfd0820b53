// Faults of int 13h, staged the same way by every PC of the tests.
#include "support/disk_faults.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

std::string Describe(const DiskFault& fault)
{
    const char* call = fault.function == 0x00 ? "reset" : fault.function == 0x02 ? "read"
                     : fault.function == 0x03 ? "write" : "parameters call";
    char status[8];
    std::snprintf(status, sizeof status, "%02Xh", fault.status);
    bool one = fault.lba < 0;   // "read 3 fails", "reads of sector 63 fail"
    std::string moved = fault.moved == Moved::Whole       ? " the whole sector"
                        : fault.moved == Moved::FirstHalf ? " the first half of the sector"
                                                          : "";
    if (!moved.empty())
        moved = std::string(" and move") + (one ? "s" : "") + moved;
    if (fault.nth >= 0)
        return std::string(call) + " " + std::to_string(fault.nth) + " fails with " + status + moved;
    if (fault.lba >= 0)
        return std::string(call) + "s of sector " + std::to_string(fault.lba) + " fail with " + status + moved;
    return std::string("every ") + call + " fails with " + status + moved;
}

void MoveSector(DiskCall& call, int fd, uint8_t* buffer)
{
    ssize_t count = call.Ok() || call.moved == Moved::Whole ? 512
                    : call.moved == Moved::FirstHalf        ? 256
                                                            : 0;
    if (count == 0)
        return;
    off_t at = off_t(call.lba) * 512;
    if ((call.function == 0x02 ? pread(fd, buffer, size_t(count), at) : pwrite(fd, buffer, size_t(count), at)) != count)
        StagedDisk::Failed(call);
}

StagedDisk::StagedDisk(const DiskGeometry& geometry, const std::vector<DiskFault>& faults)
    : geometry_(geometry), faults_(faults)
{
}

DiskCall StagedDisk::Begin(uint8_t function, uint8_t drive, uint8_t count, ChsBytes address)
{
    DiskCall call{function, drive, count, address};
    bool transfer = function == 0x02 || function == 0x03;
    int nth = function < 0x11 ? calls_[function]++ : -1;
    if (function == 0x08)
        call.address = Chs(std::min(geometry_.cylinders, 1024) - 1, geometry_.heads - 1, geometry_.sectorsPerTrack);
    bool inside = geometry_.Holds(address.Cylinder(), address.head, address.Sector());
    if (transfer && !inside) {
        call.status = SectorNotFound;
        return call;
    }
    if (transfer)
        call.lba = geometry_.Lba(address.Cylinder(), address.head, address.Sector());
    for (const DiskFault& fault : faults_) {
        if (fault.function != function)
            continue;
        bool every = fault.nth < 0 && fault.lba < 0;
        if (every || fault.nth == nth || (transfer && fault.lba == int64_t(call.lba))) {
            call.status = fault.status;
            if (transfer)
                call.moved = fault.moved;
            break;
        }
    }
    return call;
}
