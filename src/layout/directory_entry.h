// A FAT directory entry, 32 bytes, as the root directory holds them: the
// name in directory form (8 + 3 characters, upper case, blank-padded, no
// dot), the attributes, the first cluster and the size.
#pragma once

#include <stdint.h>

constexpr uint8_t DirectoryEntrySize = 32;
constexpr uint8_t EntryName = 0x00;            // 11 characters
constexpr uint8_t DirectoryNameLength = 11;
constexpr uint8_t DirectoryBaseLength = 8;     // then the 3 of the extension
constexpr uint8_t EntryAttributes = 0x0B;
constexpr uint8_t EntryFirstCluster = 0x1A;    // word
constexpr uint8_t EntryFileSize = 0x1C;        // dword
static_assert(EntryName + DirectoryNameLength == EntryAttributes, "the attributes follow the name");
static_assert(EntryFileSize + 4 == DirectoryEntrySize, "the size ends the entry");

constexpr uint8_t EntryEndOfDirectory = 0x00;  // first name byte: no entry here or after
constexpr uint8_t EntryDeleted = 0xE5;         // first name byte: a deleted file
constexpr uint8_t AttributeVolumeLabel = 0x08; // also set in long-name entries
constexpr uint8_t AttributeDirectory = 0x10;

// The first data cluster; 0 and 1 name no cluster.
constexpr uint16_t FirstDataCluster = 2;
// FAT16 entries from this value on end a cluster chain (FFF8h-FFFFh); FFF7h marks a bad cluster.
constexpr uint16_t Fat16BadCluster = 0xFFF7;
// A FAT16 volume has from 4085 to 65524 clusters: fewer is FAT12, more FAT32.
constexpr uint32_t Fat16MinClusters = 4085, Fat16MaxClusters = 65524;
