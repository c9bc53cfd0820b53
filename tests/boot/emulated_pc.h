// A PC emulated on unicorn, just enough to run a boot sector: 1 MiB of
// memory, a BIOS that serves int 10h teletype output, int 13h reset and read
// from a disk image by cylinder, head and sector (the tests' disk service), int 16h key wait and int
// 19h bootstrap, and faults on demand. Like some real BIOSes, its services
// leave BP, SI and DI changed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "boot/boot_images.h"
#include "support/disk_faults.h"

struct EmulatedFaults {
    uint8_t bootDrive = 0x80;          // DL when the sector starts
    // Of the disk, which answers to the drive the sector's BPB names; the
    // drive the BIOS booted from, where that is another, holds a copy of it
    // without faults (as the PC that booted it has a disk there).
    std::vector<DiskFault> disk;
};

enum class EmulatedEnd {
    HandedOff,      // reached 0070:0200
    Bootstrap,      // called int 19h
    Stuck,          // neither within the instruction limit
    Fault,          // ran outside the sector, an unknown service, a CPU exception
};

// What the BIOS's int 1Eh vector points to at the start.
constexpr uint16_t BiosTableSegment = 0xF000;
constexpr uint16_t BiosTableOffset = 0xEFC7;
extern const uint8_t BiosDisketteTable[11];

struct EmulatedBoot {
    EmulatedEnd end = EmulatedEnd::Stuck;
    std::string fault;
    std::string teletype;               // characters written through int 10h 0Eh
    bool teletypeAsAgreed = true;       // every one on page 0 with colour 7
    std::vector<DiskCall> diskCalls;
    unsigned keyWaits = 0;
    // The state at the end.
    uint16_t cs, bp, ds, es, ss, sp;    // (unicorn reports IP as a linear address)
    uint8_t dl;
    uint16_t stack[4];                  // the words at SS:SP
    uint16_t vectorSegment, vectorOffset;   // int 1Eh
    uint8_t tableCopy[11];              // at 0000:0522
    uint32_t firstDataSector;           // the dword at 0000:7BFC
};

// Runs `sector` from 0000:7C00 with the disk `image` behind int 13h; the
// disk has `geometry`, and a sector the image does not hold fails to read.
EmulatedBoot BootEmulated(const std::vector<uint8_t>& sector, const std::string& image,
                          const DiskGeometry& geometry, const EmulatedFaults& faults = {});

const char* Describe(EmulatedEnd end);
