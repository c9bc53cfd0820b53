// int 13h as every PC of the tests serves it (the scripted PC, the emulated
// PC that runs TESSARK.COM, the one that boots a sector): reset, read and
// write one sector by its CHS bytes through the disk's geometry, drive
// parameters, test drive ready, on the disks staged behind drive numbers.
// Each PC turns its registers into a DiskRegisters and the answer back; what
// only one PC needs (a cache, a check on what its program calls) is a layer
// around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "support/disk_faults.h"

// What a call passes in the registers.
struct DiskRegisters {
    uint8_t ah = 0, al = 0, ch = 0, cl = 0, dh = 0, dl = 0;
};

// How the call ends, as the BIOS leaves the registers.
struct DiskAnswer {
    // False for a call no PC of the tests serves (a function the BIOS does
    // not know, more than one sector at a time): `why` says which. The BIOS
    // still answers with AH=01h and carry set, as a real one does.
    bool known = true;
    std::string why;
    uint8_t ah = 0, al = 0;
    bool carry = false;
    bool setsCxDx = false;   // AH=08h done: CX and DX as below; BX, ES and DI are a diskette's business
    uint16_t cx = 0, dx = 0;
    size_t delivered = 0;    // the bytes of a read that reached the buffer, from its start
    DiskCall call;           // the log entry; its buffer is the PC's to fill in
};

// Where the sectors of the disks live: by default their image files; the
// emulated PC's write-behind cache puts itself in between.
class SectorStore {
public:
    // As MoveSector, for the disk with this index: a read or write that
    // Begin let through, or what a failing one still moves.
    virtual void Move(DiskCall& call, size_t disk, int fd, uint8_t* bytes);
    virtual ~SectorStore() = default;
};

// The disks of a PC, each behind its drive number with its image file.
class BiosDisks {
public:
    // The file stays the caller's to close.
    void Add(uint8_t drive, const DiskGeometry& geometry, const std::vector<DiskFault>& faults, int fd);
    // The disk's index, or -1 when no disk answers to the drive.
    int Index(uint8_t drive) const;
    int Fd(size_t index) const { return disks_[index].fd; }
    // What AH=08h returns in DL: the hard disks, drives 80h and up.
    uint8_t HardDiskCount() const;
    // As StagedDisk::Begin, and BadCommand for a drive no disk answers to;
    // test drive ready (10h) answers whether it is there.
    DiskCall Begin(uint8_t function, uint8_t drive, uint8_t count, ChsBytes address);

private:
    struct Disk {
        uint8_t drive;
        StagedDisk staged;
        int fd;
    };
    std::vector<Disk> disks_;
};

// Does one int 13h call. `buffer` holds the 512 bytes of a write and takes
// those of a read (only its first `delivered` bytes change); it may be null
// for a call that moves none.
DiskAnswer ServeInt13(const DiskRegisters& in, BiosDisks& disks, uint8_t* buffer, SectorStore* store = nullptr);
