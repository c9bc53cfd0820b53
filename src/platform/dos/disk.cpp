// The fixed-disk services, int 13h: one sector at a time by the CHS bytes
// as a partition entry stores them, no retry.
#include "platform/platform.h"
#include "platform/dos/register_frame.h"

static bool Disk(RegisterFrame& frame)
{
    IntCall(0x13, &frame, &frame);
    return !Carry(frame);
}

// AH=02h read / 03h write, AL=1 sector, CH cylinder byte, CL sector byte
// (cylinder bits 8-9 in bits 6-7), DH head, DL drive, ES:BX the buffer.
static bool Transfer(uint8_t function, uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector,
                     const uint8_t* buffer)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = function;
    frame.al = 1;
    frame.ch = cylinder;
    frame.cl = sector;
    frame.dh = head;
    frame.dl = drive;
    frame.bx = Offset(buffer);
    return Disk(frame);
}

// AH=00h: reset the disk system for drive DL.
void DiskReset(uint8_t drive)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.dl = drive;
    Disk(frame);
}

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    return Transfer(0x02, drive, head, cylinder, sector, buffer);
}

bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    return Transfer(0x03, drive, head, cylinder, sector, buffer);
}

void DiskCheckPartitionStart(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) {}

// AH=10h: test drive ready, drive DL.
bool DiskTestReady(uint8_t drive)
{
    RegisterFrame frame;
    InitRegisters(frame);
    frame.ah = 0x10;
    frame.dl = drive;
    return Disk(frame);
}
