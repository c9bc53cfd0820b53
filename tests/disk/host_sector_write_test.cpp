// The one write of the host build: a short or interrupted write goes on
// until the whole sector is written; a failure says which step failed.
#include <cerrno>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "platform/host/disks/sector_write.h"

namespace {
// A disk of one sector that takes at most `chunks[n]` bytes on the n-th
// call (-1: fails with `error`), and whose flush fails when told to.
struct FakeDisk {
    uint8_t bytes[512] = {};
    std::vector<int> chunks;
    int error = EIO;
    size_t calls = 0;
    bool flushFails = false;
    int flushes = 0;
};
FakeDisk Disk;

ssize_t FakeWrite(int, const void* data, size_t count, off_t offset)
{
    int chunk = Disk.calls < Disk.chunks.size() ? Disk.chunks[Disk.calls] : 512;
    ++Disk.calls;
    if (chunk < 0) {
        errno = Disk.error;
        return -1;
    }
    size_t put = std::min(count, size_t(chunk));
    std::memcpy(Disk.bytes + offset, data, put);
    return ssize_t(put);
}

int FakeFlush(int)
{
    ++Disk.flushes;
    if (!Disk.flushFails)
        return 0;
    errno = EIO;
    return -1;
}

TEST(SectorWrite, ShortWritesRetriedFailuresTold)
{
    struct Case {
        const char* name;
        std::vector<int> chunks;
        int error;
        bool flushFails;
        SectorWriteResult result;
        size_t written;   // leading bytes of the sector that reached the disk
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"all at once", {}, 0, false, SectorWriteResult::Done, 512, ""},
             {"short writes go on to the end", {100, 1, 300}, 0, false, SectorWriteResult::Done, 512, ""},
             {"an interrupted write is repeated", {-1, 200}, EINTR, false, SectorWriteResult::Done, 512, ""},
             {"a failure after part of it", {256, -1}, EIO, false, SectorWriteResult::WriteFailed, 256,
              "Input/output error"},
             {"a disk that takes nothing", {0}, 0, false, SectorWriteResult::WriteFailed, 0,
              "the disk took no more bytes"},
             {"the flush fails", {}, 0, true, SectorWriteResult::FlushFailed, 512, "Input/output error"},
         }) {
        SCOPED_TRACE(c.name);
        Disk = FakeDisk{};
        Disk.chunks = c.chunks;
        Disk.error = c.error;
        Disk.flushFails = c.flushFails;
        uint8_t sector[512];
        for (int i = 0; i < 512; ++i)
            sector[i] = uint8_t(i * 7 + 1);
        std::string error;
        EXPECT_EQ(WriteSectorThrough(3, sector, 0, error, {FakeWrite, FakeFlush}), c.result);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(std::memcmp(Disk.bytes, sector, c.written), 0);
        for (size_t i = c.written; i < 512; ++i)
            ASSERT_EQ(Disk.bytes[i], 0) << "byte " << i;
        // Flushed once when every byte is out, never after a failed write.
        EXPECT_EQ(Disk.flushes, c.written == 512 ? 1 : 0);
    }
}
}  // namespace
