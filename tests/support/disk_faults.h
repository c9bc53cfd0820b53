// Faults of int 13h, described once and staged the same way by every PC of
// the tests (the scripted PC, the emulated PC that runs TESSARK.COM, the one
// that boots a sector): which call of a disk fails and the status it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "support/disks.h"

struct DiskFault {
    uint8_t function = 0x02;   // 00h reset, 02h read, 03h write, 08h parameters
    int nth = -1;              // the nth call of that function on the disk (from 0) fails, or
    int64_t lba = -1;          // every transfer of that sector fails; both -1: every call fails
    uint8_t status = BadEcc;   // AH, with carry set
    Moved moved = Moved::Nothing;   // what a failing transfer still moves
};

// "Fail the nth read (from 0) with status 04h": FailNthRead(n, SectorNotFound).
inline DiskFault FailNthRead(int nth, uint8_t status = BadEcc, Moved moved = Moved::Nothing)
{
    return {0x02, nth, -1, status, moved};
}
inline DiskFault FailReadsOf(uint32_t lba, uint8_t status = BadEcc) { return {0x02, -1, lba, status}; }
inline DiskFault FailWritesOf(uint32_t lba, uint8_t status = WriteFault, Moved moved = Moved::Nothing)
{
    return {0x03, -1, lba, status, moved};
}
inline DiskFault FailEveryReset(uint8_t status = TimedOut) { return {0x00, -1, -1, status}; }
// A BIOS that does not answer AH=08h (some emulators' do not).
inline DiskFault FailDriveParameters(uint8_t status = BadCommand) { return {0x08, -1, -1, status}; }
// For messages: "read 3 fails with 10h", "writes of sector 63 fail with CCh
// and move the whole sector".
std::string Describe(const DiskFault& fault);

// Moves the sector of a read or write that Begin let through, or what a
// failing one still moves, between buffer and the image file fd (at the
// call's LBA). A transfer the file does not take fails as Failed says.
void MoveSector(DiskCall& call, int fd, uint8_t* buffer);

// One disk as int 13h serves it: the geometry decides which sector a CHS
// address names, the faults how a call ends.
class StagedDisk {
public:
    StagedDisk(const DiskGeometry& geometry, const std::vector<DiskFault>& faults);

    // How a call of `function` on this disk ends before any byte moves, and
    // it counts as made: SectorNotFound for a transfer outside the geometry,
    // else a fault's status (and what it still moves), else 0. A transfer
    // inside the geometry has its LBA. A PC whose transfer itself then fails
    // calls Failed. AH=08h returns the last cylinder (at most 1023), head and
    // sector in the call's address, as CH, CL and DH carry them.
    DiskCall Begin(uint8_t function, uint8_t drive, uint8_t count, ChsBytes address);
    static void Failed(DiskCall& call) { call.status = call.function == 0x03 ? WriteFault : SectorNotFound; }

private:
    DiskGeometry geometry_;
    std::vector<DiskFault> faults_;
    int calls_[0x11] = {};   // of each function so far
};
