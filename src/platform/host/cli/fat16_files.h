// A FAT16 partition's root directory and files, read through the disk's
// sector channel where the partition lies, for --check. Reads only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Fat16Partition {
    uint8_t drive = 0;
    uint32_t start = 0;              // the partition's first sector on the disk (its LBA field)
    uint8_t bootSector[512] = {};
    // From the BPB; sector numbers below count from the partition's start.
    uint16_t reservedSectors = 0, rootEntries = 0, sectorsPerFat = 0;
    uint8_t sectorsPerCluster = 0, numberOfFats = 0;
    uint32_t totalSectors = 0, rootStart = 0, rootSectors = 0, firstDataSector = 0, clusters = 0;
    uint16_t heads = 0, sectorsPerTrack = 0;
    uint32_t hiddenSectors = 0;
};

// Reads the partition's first sector and takes its BPB; false, with why,
// when it cannot be read or is not a FAT16 file system (512-byte sectors,
// 4085 to 65524 clusters).
bool OpenFat16(uint8_t drive, uint32_t start, Fat16Partition& partition, std::string& problem);

// One sector of the partition, counted from its start.
bool ReadPartitionSector(const Fat16Partition& partition, uint32_t sector, uint8_t* buffer, std::string& problem);

// The root directory searched as the loader searches it: entry by entry,
// the 11-byte name (directory form) compared whatever the attributes,
// ending at an entry whose first byte is 0 or after the BPB's count.
struct RootEntry {
    bool found = false;
    uint8_t bytes[32] = {};
    uint32_t lastSectorRead = 0;     // the last root directory sector the search read
};
bool SearchRoot(const Fat16Partition& partition, const char* name, RootEntry& entry, std::string& problem);
// Whether the entry found is a file: not a directory, label or long name.
bool IsFileEntry(const RootEntry& entry);
// The first sector of a cluster, counted from the partition's start.
uint32_t ClusterSector(const Fat16Partition& partition, uint16_t cluster);
// A file's bytes along its cluster chain, up to its size or `limit`.
bool ReadFileBytes(const Fat16Partition& partition, const RootEntry& entry, uint32_t limit, std::vector<uint8_t>& bytes,
                   std::string& problem);

// "WINBOOT.SYS" from "WINBOOT SYS", and back.
std::string DottedName(const char* directoryName);
std::string DirectoryName(const std::string& dotted);
