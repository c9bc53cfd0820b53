// One disk named with --disk, as the host keeps it from its opening on:
// the descriptors, its size and geometry with their witnesses, its format,
// the partition start checked and what the dialogue read of it.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <string>
#include "platform/host/disks/as_shown.h"
#include "platform/host/disks/geometry.h"
#include "platform/host/disks/geometry_witnesses.h"
#include "platform/host/disks/image_format.h"
#include "platform/host/disks/partition_start.h"

struct HostDisk {
    std::string path;
    int fd = -1;             // read-only, holding the locks until the write handle takes them
    int writeFd = -1;        // opened at the write
    struct stat identity;    // of the file opened at start-up
    uint64_t bytes = 0;
    HostGeometry geometry;
    GeometrySource sourceKind = GeometrySource::BiosRule;
    std::string source;      // how the geometry was found: GeometrySourceText
    std::string sourceInBrief;   // up to its reasons, as the program is told it
    GeometryWitnesses witnesses;
    ImageFormat format;
    std::string conflict;    // of the geometry used with the table, for --show-geometry and --list
    bool startChecked = false;   // the chosen partition's start agreed with its LBA field
    PartitionStart checkedStart{};
    uint64_t checkedLba = 0;
    SectorsShown shown;      // what the dialogue read
};
