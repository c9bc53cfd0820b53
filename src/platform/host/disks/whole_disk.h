// A partition named as the disk: its first sector is a FAT boot sector,
// not a master boot record, and its bytes where a partition table would be
// make none.
#pragma once

#include <cstdint>
#include <string>

// Whether the first sector of a disk of `sectors` sectors is plainly a FAT
// boot sector (a jump, a BPB of 512-byte sectors, a power-of-two cluster,
// reserved sectors, one or two FATs, a FAT file-system type, 55h AAh) and
// its four entries are not a partition table (a boot flag other than 00h
// and 80h, an entry at sector 0, empty, past the end or over another, or
// no entry at all). A master boot record's valid table is never one.
bool IsPartitionNotDisk(const uint8_t* first, uint64_t sectors);
// The refusal of such a disk, in the program's words.
std::string PartitionNotDisk(const std::string& path);
