// What the command line asks of the disks: each --disk with its
// --geometry, and the options that hold for them all.
#pragma once

#include <string>
#include <vector>

struct HostDiskOption {
    std::string path;
    int heads = 0, sectorsPerTrack = 0;   // 0: not given
};

struct HostDiskOptions {
    std::vector<HostDiskOption> disks;
    bool showGeometry = false;
    bool forceWrite = false;   // write an image that has no write permission bits
    bool readOnly = false;     // --list, --show-geometry: the disks are only looked at
};
