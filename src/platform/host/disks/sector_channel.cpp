// Reads and the write, through the file or the export.
#include "platform/host/disks/sector_channel.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/host/disks/qemu_export.h"

bool ChannelRead(const SectorChannel& channel, uint64_t offset, void* bytes, size_t count, std::string& error)
{
    if (channel.qemu)
        return QemuExportRead(*channel.qemu, offset, bytes, count, error);
    if (channel.fd < 0) {
        error = "the disk is not open";
        return false;
    }
    errno = 0;
    if (pread(channel.fd, bytes, count, off_t(channel.dataOffset + offset)) == ssize_t(count))
        return true;
    error = errno ? std::strerror(errno) : "short read";
    return false;
}

SectorWriteResult ChannelWriteSector(const SectorChannel& channel, uint64_t offset, const uint8_t* sector,
                                     std::string& error)
{
    if (channel.qemu)
        return QemuExportWriteSector(*channel.qemu, offset, sector, error);
    return WriteSectorThrough(channel.fd, sector, off_t(channel.dataOffset + offset), error);
}
