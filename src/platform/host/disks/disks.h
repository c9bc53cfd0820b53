// Hard disks of the host build: the images and block devices named with
// --disk, in order, as BIOS drives 80h, 81h, ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <string>
#include "platform/host/disks/disk_options.h"

// Opens every disk read-only and settles its geometry; false with a
// one-line problem. Unless the run only shows the geometry, a disk that
// another program or the system uses, one that cannot or should not be
// written, and a --geometry or an image header's geometry (a VHD footer,
// an HDI, HDX or VDI header, a VMDK descriptor) that the partition table
// contradicts are refused here, before the dialogue.
bool OpenHostDisks(const HostDiskOptions& options, std::string& problem);
// The end of the run: the qemu-nbd of each image in QEMU's format ended
// and waited for.
void CloseHostDisks();
// For --show-geometry: each disk's size, geometry, where it came from and
// what every witness of it says.
void ShowHostDisks(FILE* out);
// At the end of the run: how to name the hard disk the program asked for
// and no --disk gave, and what a failed write may have left on the disk;
// nothing when every disk it asked for was there and no write failed.
// Whether it wrote anything.
bool ShowHostDiskHint(FILE* out);
// Whether the program asked for a sector write, and whether a disk took
// one: for what a --yes run tells its script.
bool HostDiskWriteAsked();
bool HostDiskWritten();
// The sector whose start was checked, read now, with its disk's geometry
// and its LBA: the first disk with a checked start; false when none has
// one or the sector cannot be read.
bool HostDiskCheckedSector(uint8_t* sector, uint16_t& heads, uint8_t& sectorsPerTrack, uint32_t& lba);
// Where a transfer would go: the byte offset of that sector on the disk,
// false when the address lies outside its geometry or past its end.
bool HostDiskOffset(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& offset);
// For --list: sector `lba` of that BIOS drive where it lies, whatever the
// geometry; false, with why, past the disk's end or when it cannot be read.
bool HostDiskReadAt(uint8_t drive, uint64_t lba, uint8_t* buffer, std::string& why);
// The sector a CHS address reaches on that drive under its geometry; false
// outside the geometry or past the end.
bool HostDiskLbaOfChs(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& lba);
// The geometry used for that BIOS drive and the partition table's
// contradiction of it, in words, or null when they agree.
const char* HostDiskConflict(uint8_t drive);
// The geometry in use for that BIOS drive; false when no --disk names it.
bool HostDiskGeometry(uint8_t drive, int& heads, int& sectorsPerTrack);
// The path named for that BIOS drive, or null.
const char* HostDiskPath(uint8_t drive);
// Whether a file is one of the disks (the same device and inode).
bool IsHostDisk(const struct stat& file);
// The --disk path of the disk that file is, or null.
const char* HostDiskOfFile(const struct stat& file);
// The --disk path of the disk in QEMU's format whose qemu-nbd reads that
// file besides the image (a backing file, a VMDK's extent), or null.
const char* HostDiskReadingFile(const struct stat& file);
