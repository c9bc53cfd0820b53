// The master boot record as the PC BIOS loads it and DOS's FDISK lays it
// out: code, then four 16-byte primary partition entries, then 55h AAh.
#pragma once

#include <stdint.h>
#include "layout/boot_sector.h"   // the size and the signature every boot sector has

constexpr uint16_t PartitionTableOffset = 0x1BE;
constexpr uint8_t PartitionEntrySize = 16;
constexpr uint8_t PartitionEntryCount = 4;
static_assert(PartitionTableOffset + PartitionEntryCount * PartitionEntrySize == BootSignatureOffset,
              "four entries fill the table up to the signature");

// Offsets within one entry.
constexpr uint8_t EntryBootIndicator = 0x00;   // 80h: the active partition
constexpr uint8_t EntryStartHead = 0x01;
constexpr uint8_t EntryStartSector = 0x02;     // sector in bits 0-5, cylinder bits 8-9 in 6-7
constexpr uint8_t EntryStartCylinder = 0x03;   // cylinder bits 0-7
constexpr uint8_t EntryType = 0x04;
constexpr uint8_t EntryEndHead = 0x05;
constexpr uint8_t EntryEndSector = 0x06;
constexpr uint8_t EntryEndCylinder = 0x07;
constexpr uint8_t EntryFirstSector = 0x08;     // LBA, 32 bits little-endian
constexpr uint8_t EntrySectorCount = 0x0C;     // 32 bits little-endian
static_assert(EntrySectorCount + 4 == PartitionEntrySize, "an entry is 16 bytes");

// A CHS address as an entry stores it, from its head byte on.
constexpr uint8_t ChsHead = 0, ChsSector = 1, ChsCylinder = 2;
static_assert(EntryStartSector == EntryStartHead + ChsSector && EntryStartCylinder == EntryStartHead + ChsCylinder &&
                  EntryEndSector == EntryEndHead + ChsSector && EntryEndCylinder == EntryEndHead + ChsCylinder,
              "both addresses are head, sector, cylinder");
// The sector byte: the sector number in bits 0-5, cylinder bits 8-9 in 6-7.
constexpr uint8_t ChsSectorMask = 0x3F, ChsCylinderHighMask = 0xC0;
constexpr uint8_t ChsCylinderHighShift = 2;   // from bits 6-7 of the byte to bits 8-9

constexpr uint8_t ActiveBootIndicator = 0x80;
constexpr uint8_t EmptyPartitionType = 0;
constexpr uint8_t Fat32PartitionType = 12;     // the only type the program takes for FAT32

// The master boot record's own address: head 0, cylinder byte 0, sector byte 1.
constexpr uint8_t MasterBootHead = 0, MasterBootCylinder = 0, MasterBootSector = 1;
