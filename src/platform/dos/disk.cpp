// The fixed-disk services, int 13h: one sector at a time by the CHS bytes
// as a partition entry stores them, no retry.
#include "platform/platform.h"
#include "layout/master_boot_record.h"
#include "platform/dos/flush_writes.h"
#include "platform/dos/register_frame.h"

// int 13h with AX, DX and BX (CX as set after SetRegisters); true unless
// the carry came back set.
static bool Disk(uint16_t ax, uint16_t dx, uint16_t bx = 0, uint16_t cx = 0)
{
    SetRegisters(ax, dx, bx).cx = cx;
    return !Carry(Interrupt(0x13));
}

// AH=02h read / 03h write, AL=1 sector, CH cylinder byte, CL sector byte
// (cylinder bits 8-9 in bits 6-7), DH head, DL drive, ES:BX the buffer.
static bool Transfer(uint8_t function, uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector,
                     const uint8_t* buffer)
{
    return Disk(uint16_t(function << 8 | 1), uint16_t(head << 8 | drive), Offset(buffer),
                uint16_t(cylinder << 8 | sector));
}

// AH=00h: reset the disk system for drive DL.
void DiskReset(uint8_t drive) { Disk(0x0000, drive); }

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    return Transfer(0x02, drive, head, cylinder, sector, buffer);
}

// A write-behind cache keeps the sector until asked: it is on the disk before
// the program says so.
bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    bool written = Transfer(0x03, drive, head, cylinder, sector, buffer);
    FlushWrites();
    return written;
}

void DiskCheckPartitionStart(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) {}

// AH=10h: test drive ready, drive DL.
bool DiskTestReady(uint8_t drive) { return Disk(0x1000, drive); }

// AH=08h, drive DL: DH the last head, CL bits 0-5 the sectors per track
// (bits 6-7 and CH the last cylinder), DL the number of drives; BL and, for
// a diskette, ES:DI come back changed, which the register wrapper allows.
bool DiskParameters(uint8_t drive, uint16_t& heads, uint8_t& sectorsPerTrack, const char*& source)
{
    bool answered = Disk(0x0800, drive);
    heads = uint16_t(Registers.dh + 1);
    sectorsPerTrack = Registers.cl & ChsSectorMask;
    source = nullptr;
    return answered;
}
