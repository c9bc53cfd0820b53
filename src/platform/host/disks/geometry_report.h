// What --show-geometry says of each disk, for its words and its JSON: the
// size, the geometry in use and where it came from, and every witness.
#pragma once

#include <cstdint>
#include <vector>
#include "platform/host/disks/disk.h"
#include "platform/host/disks/geometry_witnesses.h"

struct GeometryReport {
    const HostDisk* disk = nullptr;   // path, size, format, geometry, source and conflict
    uint64_t sectors = 0, cylinders = 0;
    bool pastCylinder1024 = false;    // CHS reaches only the first 1024 cylinders
    std::vector<WitnessRecord> witnesses;
};

// One for each disk named, in order; reads each partition's BPB.
std::vector<GeometryReport> HostGeometryReports();
