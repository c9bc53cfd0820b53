// qcow2 (big-endian): the number of snapshots at header byte 60, their
// table's offset at 64. Each entry: the L1 table's offset (8) and size
// (4), the id's length (2), the name's (2), the time taken in seconds (4)
// and nanoseconds (4), the VM clock (8), the VM state's size (4), the
// extra data's size (4) at 36; then the extra data, the id, the name, and
// padding to a multiple of 8 bytes.
#include "platform/host/disks/qcow2_snapshots.h"

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include "layout/big_endian.h"

namespace {
constexpr int Qcow2SnapshotCount = 60, Qcow2SnapshotTable = 64;
constexpr int EntryIdSize = 12, EntryNameSize = 14, EntrySeconds = 16, EntryNanoseconds = 20, EntryExtraSize = 36,
              EntryFixed = 40;
constexpr uint64_t MostSnapshots = 65536, MostExtraData = 1024;   // QEMU's own limits

bool ReadAt(int fd, uint64_t offset, size_t length, std::string& bytes)
{
    bytes.assign(length, '\0');
    for (size_t done = 0; done < length;) {
        ssize_t got = pread(fd, bytes.data() + done, length - done, off_t(offset + done));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
}  // namespace

Qcow2SnapshotList Qcow2Snapshots(int fd)
{
    Qcow2SnapshotList list;
    std::string header, entry, names;
    if (!ReadAt(fd, 0, Qcow2SnapshotTable + 8, header))
        return list;
    list.count = BigEndian32(Bytes(header) + Qcow2SnapshotCount);
    uint64_t at = BigEndian64(Bytes(header) + Qcow2SnapshotTable);
    struct Taken {
        uint64_t seconds, nanoseconds;
        Qcow2Snapshot snapshot;
    };
    std::vector<Taken> taken;
    for (uint64_t n = 0; n < list.count; ++n) {
        if (n == MostSnapshots || !ReadAt(fd, at, EntryFixed, entry))
            return list;
        const uint8_t* fixed = Bytes(entry);
        uint64_t idSize = BigEndian16(fixed + EntryIdSize), nameSize = BigEndian16(fixed + EntryNameSize),
                 extraSize = BigEndian32(fixed + EntryExtraSize);
        if (extraSize > MostExtraData || !ReadAt(fd, at + EntryFixed + extraSize, size_t(idSize + nameSize), names))
            return list;
        taken.push_back({BigEndian32(fixed + EntrySeconds), BigEndian32(fixed + EntryNanoseconds),
                         {names.substr(0, idSize), names.substr(idSize)}});
        at += (EntryFixed + extraSize + idSize + nameSize + 7) / 8 * 8;
    }
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
    });
    for (Taken& t : taken)
        list.snapshots.push_back(std::move(t.snapshot));
    return list;
}
