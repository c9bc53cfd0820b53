// One disk named with --disk, as the host keeps it from its opening on:
// the descriptors, its size and geometry with their witnesses, its format,
// the partition start checked and what the dialogue read of it.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <string>
#include "platform/host/disks/as_shown.h"
#include "platform/host/disks/disk_options.h"
#include "platform/host/disks/geometry.h"
#include "platform/host/disks/geometry_witnesses.h"
#include "platform/host/disks/locks.h"
#include "platform/host/disks/partition_start.h"
#include "platform/host/disks/sector_channel.h"
#include "platform/host/images/image_format.h"
#include "layout/boot_sector.h"

struct HostDisk {
    std::string path;
    int fd = -1;             // read-only, holding the locks until the write handle takes them; then its file
    SectorChannel channel;   // every read: fd, or a read-only export of an image in QEMU's format
    SectorChannel writeChannel;   // opened at the write: a second descriptor, or a writable export
    struct stat identity;    // of the file opened at start-up
    bool forceWrite = false; // --force-write: an image without write permission bits may be written
    uint8_t firstSector[BootSectorSize];   // as read at start-up: the master boot record
    uint64_t bytes = 0;
    HostGeometry geometry;
    GeometrySource sourceKind = GeometrySource::BiosRule;
    std::string source;      // how the geometry was found: GeometrySourceText
    std::string sourceInBrief;   // up to its reasons, as the program is told it (a header's translation: two lines)
    GeometryWitnesses witnesses;
    ImageFormat format;
    std::string conflict;    // of the geometry used with the table, for --show-geometry and --list
    bool startChecked = false;   // the chosen partition's start agreed with its LBA field
    PartitionStart checkedStart{};
    uint64_t checkedLba = 0;
    SectorsShown shown;      // what the dialogue read
};

// Opens the disk read-only, refuses one that is in use or that should not
// be written (unless only inspected), recognises its image format and
// settles its geometry; false with a one-line problem.
bool OpenDisk(HostDisk& disk, const HostDiskOption& option, DiskAccess access, bool forceWrite, std::string& problem);
// The chosen partition's start against the geometry and its LBA field, and
// the table still as shown; ends the run when not.
void CheckChosenStart(HostDisk& disk, const PartitionStart& start);
// Ends the run unless the table and the sector to be replaced, read
// through the channel, are what the dialogue showed.
void RefuseUnlessAsShown(const HostDisk& disk, const SectorChannel& channel);
// The write handle: the same file as at start-up, every check again and
// the locks moved to it; ends the run when any fails.
void OpenWriteHandle(HostDisk& disk);
// After the write and its read-back through an export: qemu-nbd has
// closed the image (the write is done only then). False, with the reason,
// when qemu-nbd did not end cleanly.
bool FinishWriteThroughQemu(HostDisk& disk, std::string& problem);
// Sector `lba` of the disk as the disk itself holds it, read past the
// system's cache; false, with the system's reason, where no such read can
// be made (a file system that refuses O_DIRECT, a disk that fails the read).
bool ReadSectorPastCache(const HostDisk& disk, uint64_t lba, uint8_t* sector, std::string& error);
// Ends the exports still open, waiting for their qemu-nbd (the end of the run).
void CloseQemuExports(HostDisk& disk);
