// What the bytes of a sector say by themselves: whether it carries the new
// loader, whether a saved sector is the one of a partition's file system,
// whether two are one, and whether its BPB finds its way on the disk as the
// BIOS addresses it.
#pragma once

#include <stdint.h>
#include "layout/boot_sector.h"

// Bytes 62-509 are the carried template's: an installed sector, whatever
// its jump or BPB hold.
bool CarriesNewLoader(const uint8_t* sector);

// The bytes that tell a file system from another: those an install keeps
// (3-61: OEM name, BPB, extended BPB) but the flags byte, which a mount
// changes on the same file system.
constexpr bool FileSystemByte(uint16_t offset)
{
    return offset >= KeptFirst && offset <= KeptLast && offset != EbpbFlags;
}

// The file system's bytes are the same in both: an install keeps them, so
// a backup made on this file system has the partition's.
bool SameFileSystem(const uint8_t* saved, const uint8_t* current);

// All 512 bytes the same.
bool SameSector(const uint8_t* a, const uint8_t* b);

// The loader turns sector numbers into CHS with the BPB's heads and sectors
// per track and counts from its hidden sectors: true when these are the
// disk's geometry and the partition's first sector.
bool BpbFitsDisk(const uint8_t* sector, uint16_t heads, uint8_t sectorsPerTrack, uint32_t partitionStart);
