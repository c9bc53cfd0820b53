// The internal snapshots a qcow2 image keeps beside its active disk, as
// `qemu-img snapshot -l` lists them: where a write through QEMU failed,
// the disk as it was when each was taken is still in them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Qcow2Snapshot {
    std::string id, name;   // either names it to qemu-img snapshot -a
};

struct Qcow2SnapshotList {
    uint64_t count = 0;                    // as the header says
    std::vector<Qcow2Snapshot> snapshots;  // newest last; none where the table cannot be read
};

// The snapshots of the qcow2 image open on fd.
Qcow2SnapshotList Qcow2Snapshots(int fd);
