// The disks of the tests, built in one place: partition entries and master
// boot records, boot sectors with a BPB, sparse image files, and FAT16 file
// systems made by mkfs.fat with files put in by mcopy where a test needs a
// real one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "support/disks.h"

// A partition entry as it is stored: both CHS addresses as their bytes.
struct PartitionEntry {
    uint8_t boot = 0, type = 0;
    ChsBytes start, end;
    uint32_t firstSector = 0, sectors = 0;
};

// The CHS address a partitioning tool stores for an LBA: past cylinder 1023
// it is clamped to cylinder 1023, the last head and the last sector.
ChsBytes ToolChs(const DiskGeometry& geometry, uint32_t lba);

// An entry of `sectors` sectors from `lba` as a partitioning tool writes it
// for the geometry.
PartitionEntry EntryAt(const DiskGeometry& geometry, uint32_t lba, uint8_t type, uint32_t sectors,
                       bool active = false);

// A master boot record without code: up to four entries, then 55h AAh
// unless `signature` is false.
Sector MasterBootRecord(const std::vector<PartitionEntry>& entries, bool signature = true);

// A boot sector with only a jump, the OEM name (its bytes as given, at most
// 8, zeros after), the file-system type when one is given, and 55h AAh.
Sector BootSector(const std::string& oemName, const std::string& fileSystem = "");

// A FAT boot sector as a formatter leaves it: jump, OEM name (blank-padded),
// BPB for the geometry, drive 80h, serial, label, file-system type, filler
// code standing for the old loader, 55h AAh.
Sector FatBootSector(const std::string& oemName, const std::string& fileSystem, uint32_t totalSectors,
                     uint32_t hiddenSectors, const DiskGeometry& geometry);

// Little-endian words and double words, as every field on a PC disk is stored.
uint16_t Le16(const uint8_t* bytes);
uint32_t Le32(const uint8_t* bytes);
void PutLe16(uint8_t* at, uint16_t value);
void PutLe32(uint8_t* at, uint32_t value);

// ---- image files ----------------------------------------------------------
// Throw std::runtime_error with the failing step.

// A sparse image file of `bytes` bytes holding `sectors` (by LBA).
void WriteDiskImage(const std::string& path, uint64_t bytes, const std::map<uint32_t, Sector>& sectors = {});
Sector ReadImageSector(const std::string& path, uint32_t lba);
void WriteImageBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);
// A little-endian word of `count` bytes (up to 8) at offset, as the image headers keep them.
void WriteImageLe(const std::string& path, uint64_t offset, uint64_t value, int count = 4);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// An 86Box HDI image: the header (eight little-endian words: reserved,
// type, header size, disk bytes, sector size, sectors, heads, cylinders,
// zeros to `headerBytes`) and then the raw image's bytes.
std::vector<uint8_t> HdiHeader(const DiskGeometry& geometry, uint32_t headerBytes = 4096);
void WriteHdiImage(const std::string& path, const std::string& rawImage, const DiskGeometry& geometry,
                   uint32_t headerBytes = 4096);

// A FAT16 file system that mkfs.fat makes inside an image file, and where
// its parts lie, as read back from its BPB.
struct Fat16Volume {
    std::string image;
    uint32_t start = 0;              // absolute sector = hidden sectors
    uint32_t rootStart = 0;          // absolute
    uint32_t rootSectors = 0;
    uint32_t firstDataSector = 0;    // absolute
    uint8_t sectorsPerCluster = 0;

    // Copies the files (host paths) into the root directory, in order, with mcopy.
    void CopyIntoRoot(const std::vector<std::string>& files, const std::string& log) const;
    // The root entry holding the 11-byte name ("IO      SYS"), or -1.
    int FindRootEntry(const char* name) const;
    uint64_t RootEntryOffset(int entry) const { return uint64_t(rootStart) * 512 + uint64_t(entry) * 32; }
};

struct Fat16Format {
    DiskGeometry geometry;           // for the BPB
    uint32_t start = 0;              // the partition's first sector
    uint32_t sectors = 0;            // the partition's sectors (an even count)
    uint8_t sectorsPerCluster = 4;
    uint16_t rootEntries = 512;
};

// Runs mkfs.fat on the image file (which must be large enough) with drive
// 80h and fixed serial; its output goes to `log`.
Fat16Volume MakeFat16(const std::string& image, const Fat16Format& format, const std::string& log);
