// The way to a disk's sectors that every read and the one write take:
// the file itself, its sectors from dataOffset on, or QEMU's block layer
// through an NBD export of the image (qemu_export.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/host/disks/sector_write.h"

struct QemuExport;

struct SectorChannel {
    int fd = -1;                 // the file, when no export serves the disk
    uint64_t dataOffset = 0;     // where the disk's sector 0 lies in the file
    QemuExport* qemu = nullptr;  // the export, when one does

    bool Open() const { return fd >= 0 || qemu; }
};

// `count` bytes of the disk from byte `offset` of it. False, with the
// system's or QEMU's message, when they cannot all be read.
bool ChannelRead(const SectorChannel& channel, uint64_t offset, void* bytes, size_t count, std::string& error);
// One sector onto the disk at byte `offset`, whole, then flushed, as
// WriteSectorThrough does for a file.
SectorWriteResult ChannelWriteSector(const SectorChannel& channel, uint64_t offset, const uint8_t* sector,
                                     std::string& error);
