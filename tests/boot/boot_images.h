// The boot cases and the disk images they boot: an MBR, one FAT16 partition
// made by mkfs.fat, files copied with mcopy, and the partition's sector
// installed as TESSARK writes it (bytes 3-61 its own, the rest TEMPLATE.BIN).
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/disks.h"

// How one boot file is put into the root directory.
enum class BootFile {
    Missing,
    Good,               // "MZ" at 0, "BJ" at 512
    NoMz,
    NoBj,
    FirstClusterZero,   // a good file whose entry says cluster 0
};

// Whose first 4 sectors the loader reads after its search.
enum class Loads {
    Nothing,
    Winboot,
    Io,
};

enum class BootOutcome {
    StartsWinboot,
    StartsIo,
    InvalidSystem,      // "Ungueltiges System ", then the key wait
};

struct BootCase {
    const char* name;
    DiskGeometry geometry;      // the BIOS's and the BPB's
    uint16_t startCylinder;     // the partition starts at sector 1 of this
    uint16_t startHead;         // cylinder and head
    uint8_t sectorsPerCluster;
    uint16_t rootEntries;       // as made by mkfs.fat
    uint16_t fillers;           // empty files copied before the boot files
    BootFile io;                // copied after the fillers
    BootFile winboot;           // copied after IO.SYS
    int endMarkerAt;            // root entry whose first byte is set to 00h, or -1
    uint16_t countedEntries;    // BPB root entry count after mkfs, or 0: unchanged
    bool decoyPastRoot;         // a good WINBOOT.SYS entry in the first data sector
    BootOutcome outcome;
    // Root directory sectors the loader must read: searching for WINBOOT.SYS,
    // and for IO.SYS after the fall-back (0: no such search).
    unsigned winbootDirectoryReads;
    unsigned ioDirectoryReads;
    Loads loads;
};

// For test names: the case's name.
void PrintTo(const BootCase& bootCase, std::ostream* out);

// Every case, for QEMU, the emulator and the figures.
const std::vector<BootCase>& BootCases();
const BootCase& FindBootCase(const std::string& name);

// Where things are in a built image, computed from its BPB.
struct BootImage {
    std::string path;
    DiskGeometry geometry;
    uint32_t partitionStart;        // absolute sector = hidden sectors
    uint32_t rootStart;             // absolute
    uint32_t rootSectors;
    uint32_t firstDataSector;       // absolute
    uint8_t sectorsPerCluster;
    uint16_t winbootCluster;        // from its root entry, 0 if none
    uint16_t ioCluster;
    std::vector<uint8_t> installedSector;
};

// Builds the image of `bootCase` in `directory`; throws std::runtime_error
// with the failing step.
BootImage BuildBootImage(const BootCase& bootCase, const std::string& directory);

// Rewrites bytes of the image's installed sector, on the disk and in
// `installedSector`, for the emulated cases a BIOS cannot produce.
void PatchInstalledSector(BootImage& image, unsigned offset, const std::vector<uint8_t>& bytes);

// TEMPLATE.BIN as built.
std::vector<uint8_t> ReadTemplate();
