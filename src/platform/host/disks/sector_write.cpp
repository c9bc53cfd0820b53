// One sector onto a disk, whole and flushed.
#include "platform/host/disks/sector_write.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

const SectorWriteCalls SystemWriteCalls = {pwrite, fsync};

SectorWriteResult WriteSectorThrough(int fd, const uint8_t* sector, off_t offset, std::string& error,
                                     const SectorWriteCalls& calls)
{
    size_t done = 0;
    while (done < 512) {
        ssize_t put = calls.write(fd, sector + done, 512 - done, offset + off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A device that takes nothing and reports no error would loop for ever.
            error = put < 0 ? std::strerror(errno) : "the disk took no more bytes";
            return SectorWriteResult::WriteFailed;
        }
        done += size_t(put);
    }
    // A failed flush is never retried: the kernel may have dropped the
    // pages, and a second fsync would report success for data it lost.
    if (calls.flush(fd) != 0) {
        error = std::strerror(errno);
        return SectorWriteResult::FlushFailed;
    }
    return SectorWriteResult::Done;
}
