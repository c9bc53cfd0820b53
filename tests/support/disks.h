// The hard disks every PC of the tests serves through int 13h: the scripted
// PC, the emulated PC that runs TESSARK.COM and the one that runs the boot
// sector. One geometry and one record of a BIOS disk call for all of them.
#pragma once

#include <array>
#include <cstdint>
#include "layout/chs.h"
#include "layout/master_boot_record.h"

using Sector = std::array<uint8_t, BootSectorSize>;

// Cylinders, heads and sectors per track as int 13h AH=08h reports them.
struct DiskGeometry {
    int cylinders = 64, heads = 16, sectorsPerTrack = 63;

    uint64_t Sectors() const { return uint64_t(cylinders) * heads * sectorsPerTrack; }
    uint64_t Bytes() const { return Sectors() * 512; }
    // Whether a CHS address (sector from 1) lies inside the geometry.
    bool Holds(int cylinder, int head, int sector) const
    {
        return sector >= 1 && sector <= sectorsPerTrack && head >= 0 && head < heads && cylinder >= 0 &&
               cylinder < cylinders;
    }
    uint32_t Lba(int cylinder, int head, int sector) const
    {
        return uint32_t(LbaOfChsAddress(heads, sectorsPerTrack, cylinder, head, sector));
    }
};

// A CHS address in the three bytes a partition entry and int 13h use: the
// head (DH), the sector byte (CL: the sector in bits 0-5, cylinder bits 8-9
// in 6-7) and the cylinder byte (CH: cylinder bits 0-7).
struct ChsBytes {
    uint8_t head = 0, sector = 0, cylinder = 0;

    int Cylinder() const { return ChsCylinderOf(cylinder, sector); }
    int Sector() const { return ChsSectorOf(sector); }
};
inline ChsBytes Chs(int cylinder, int head, int sector)
{
    return {uint8_t(head), ChsSectorByte(uint16_t(cylinder), uint8_t(sector)), ChsCylinderByte(uint16_t(cylinder))};
}
// The address of an LBA in the geometry (cylinders past 1023 lose their high bits).
inline ChsBytes ChsOf(const DiskGeometry& g, uint32_t lba)
{
    uint32_t track = lba / g.sectorsPerTrack;
    return Chs(int(track / g.heads), int(track % g.heads), int(lba % g.sectorsPerTrack + 1));
}

// What a transfer that reports an error still moves: nothing, the whole
// sector (a write that reached the disk, as the Bochs BIOS reports some with
// carry set and AH 0Ch or CCh; a read whose data arrived, as with a BIOS's
// ECC statuses), or its first half (a write broken off part-way, the rest
// of the sector as it was).
enum class Moved : uint8_t { Nothing, Whole, FirstHalf };

// One int 13h call as the BIOS saw it, and how it ended.
struct DiskCall {
    uint8_t function = 0;   // AH: 00h reset, 02h read, 03h write, 08h parameters, 10h test ready
    uint8_t drive = 0;      // DL
    uint8_t count = 0;      // AL, sectors to transfer
    ChsBytes address;       // DH, CL, CH; for 08h the last head, sector and cylinder returned
    uint8_t status = 0;     // AH on return: 00h done, else why not (carry set)
    uint32_t lba = 0;       // a transfer's sector, by the disk's geometry
    uint32_t buffer = 0;    // linear address of ES:BX, where the PC has one
    Moved moved = Moved::Nothing;   // by a transfer that failed

    bool Ok() const { return status == 0; }
    uint8_t Head() const { return address.head; }
    int Cylinder() const { return address.Cylinder(); }
    int Sector() const { return address.Sector(); }
};

// The statuses of int 13h the PCs report (AH with carry set).
constexpr uint8_t BadCommand = 0x01, SectorNotFound = 0x04, BadEcc = 0x10, TimedOut = 0x80, WriteFault = 0xCC;
