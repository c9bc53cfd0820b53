// A FAT16 partition's boot sector as DOS formats it: a jump, the OEM name,
// the BIOS parameter block, the extended one, the loader, then 55h AAh.
// Only the fields this program reads, keeps or checks are named; the BPB's
// are all named, since the kept range carries them whole.
#pragma once

#include <stdint.h>

constexpr uint16_t BootSectorSize = 512;
constexpr uint16_t BootSignatureOffset = 0x1FE;
constexpr uint8_t BootSignature0 = 0x55, BootSignature1 = 0xAA;
static_assert(BootSignatureOffset + 2 == BootSectorSize, "the signature ends the sector");

constexpr uint8_t OemNameOffset = 0x03;
constexpr uint8_t OemNameLength = 8;

// The BIOS parameter block.
constexpr uint8_t BpbBytesPerSector = 0x0B;    // word
constexpr uint8_t BpbSectorsPerCluster = 0x0D;
constexpr uint8_t BpbReservedSectors = 0x0E;   // word
constexpr uint8_t BpbNumberOfFats = 0x10;
constexpr uint8_t BpbRootEntries = 0x11;       // word
constexpr uint8_t BpbTotalSectors16 = 0x13;    // word; 0 when the 32-bit count holds it
constexpr uint8_t BpbMediaDescriptor = 0x15;
constexpr uint8_t BpbSectorsPerFat = 0x16;     // word
constexpr uint8_t BpbSectorsPerTrack = 0x18;   // word
constexpr uint8_t BpbHeads = 0x1A;             // word
constexpr uint8_t BpbHiddenSectors = 0x1C;     // dword
constexpr uint8_t BpbTotalSectors32 = 0x20;    // dword, little-endian
static_assert(OemNameOffset + OemNameLength == BpbBytesPerSector, "the BPB follows the OEM name");
static_assert(BpbHiddenSectors + 4 == BpbTotalSectors32, "the 32-bit count follows the hidden sectors");

// The extended BIOS parameter block.
constexpr uint8_t EbpbDriveNumber = 0x24;
// Reserved by DOS (0 as it formats), but Windows NT and Linux set bit 0
// while the file system is mounted or after it was not cleanly unmounted:
// it says how the volume was left, not which one it is.
constexpr uint8_t EbpbFlags = 0x25;
constexpr uint8_t EbpbSignature = 0x26;        // 29h: the three fields below are present
constexpr uint8_t EbpbVolumeSerial = 0x27;     // dword
constexpr uint8_t EbpbVolumeLabel = 0x2B;      // 11 characters
constexpr uint8_t VolumeLabelLength = 11;
constexpr uint8_t EbpbFileSystemType = 0x36;   // 8 characters, "FAT16   "
constexpr uint8_t FileSystemTypeLength = 8;
static_assert(BpbTotalSectors32 + 4 == EbpbDriveNumber, "the extended BPB follows the BPB");
static_assert(EbpbDriveNumber + 1 == EbpbFlags && EbpbFlags + 1 == EbpbSignature, "one byte each");
static_assert(EbpbVolumeSerial + 4 == EbpbVolumeLabel && EbpbVolumeLabel + VolumeLabelLength == EbpbFileSystemType,
              "serial, label and file system type lie back to back");
constexpr uint8_t EbpbSignatureValue = 0x29;
// FAT32's extended BPB lies behind its longer BPB; the host's --list reads
// its file system type too.
constexpr uint8_t Fat32EbpbSignature = 0x42;
constexpr uint8_t Fat32EbpbFileSystemType = 0x52;   // 8 characters, "FAT32   "

// The bytes an install keeps of the partition's own sector: OEM name, BPB
// and extended BPB. Everything else comes from the template.
constexpr uint8_t KeptFirst = OemNameOffset;
constexpr uint8_t KeptLast = EbpbFileSystemType + FileSystemTypeLength - 1;
static_assert(KeptFirst == 3 && KeptLast == 61, "an install keeps bytes 3 to 61");
// The loader, its messages and file names: what makes a sector this
// program's, whatever its jump and BPB hold.
constexpr uint16_t LoaderFirst = KeptLast + 1;
constexpr uint16_t LoaderLast = BootSignatureOffset - 1;
static_assert(LoaderFirst == 62 && LoaderLast == 509, "the loader's part is bytes 62 to 509");
