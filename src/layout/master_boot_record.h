// The master boot record as the PC BIOS loads it and DOS's FDISK lays it
// out: code, then four 16-byte primary partition entries, then 55h AAh.
#pragma once

#include <stdint.h>

constexpr uint16_t PartitionTableOffset = 0x1BE;
constexpr uint8_t PartitionEntrySize = 16;
constexpr uint16_t BootSignatureOffset = 0x1FE;   // 55h, AAh
static_assert(PartitionTableOffset + 4 * PartitionEntrySize == BootSignatureOffset,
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

constexpr uint8_t ActiveBootIndicator = 0x80;
constexpr uint8_t EmptyPartitionType = 0;
constexpr uint8_t Fat32PartitionType = 12;     // the only type the program takes for FAT32

// The master boot record's own address: head 0, cylinder byte 0, sector byte 1.
constexpr uint8_t MasterBootHead = 0, MasterBootCylinder = 0, MasterBootSector = 1;
