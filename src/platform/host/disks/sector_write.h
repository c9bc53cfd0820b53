// Putting one sector onto a disk for good: the whole of it, then a flush,
// with a result that tells "nothing written" from "perhaps partly written".
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>

// The two calls the write makes, replaceable so tests can make them fail
// or come up short.
struct SectorWriteCalls {
    ssize_t (*write)(int fd, const void* bytes, size_t count, off_t offset);
    int (*flush)(int fd);
};
extern const SectorWriteCalls SystemWriteCalls;   // pwrite and fsync

// ReadBackFailed: through an export only, the sector read back after the
// flush could not be read or is not the one written.
enum class SectorWriteResult { Done, WriteFailed, FlushFailed, ReadBackFailed };

// Writes the 512 bytes at offset, retrying a short or interrupted write
// until all are written, then flushes them to the device. On failure,
// `error` is the system's message.
SectorWriteResult WriteSectorThrough(int fd, const uint8_t* sector, off_t offset, std::string& error,
                                     const SectorWriteCalls& calls = SystemWriteCalls);
