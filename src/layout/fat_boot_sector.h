// The first sector of a FAT partition as DOS lays it out: a jump, the OEM
// name, the BIOS parameter block and its extension, code, then 55h AAh.
// Offsets in bytes from the start of the sector; fields are little-endian.
#pragma once

#include <stdint.h>

constexpr uint8_t OemNameOffset = 0x03, OemNameLength = 8;
constexpr uint8_t BpbSectorsPerTrack = 0x18;    // 16 bits
constexpr uint8_t BpbHeads = 0x1A;              // 16 bits
constexpr uint8_t BpbHiddenSectors = 0x1C;      // 32 bits
// The extended BPB: 29h here, then the file system type (8 characters).
constexpr uint8_t ExtendedBootSignatureValue = 0x29;
constexpr uint8_t Fat16ExtendedSignature = 0x26, Fat16FileSystemType = 0x36;
constexpr uint8_t Fat32ExtendedSignature = 0x42, Fat32FileSystemType = 0x52;
constexpr uint8_t FileSystemTypeLength = 8;
