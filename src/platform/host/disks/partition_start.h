// The last look at where a partition starts before its boot sector is
// written: the sector its CHS start reaches under the disk's geometry must
// be the one its LBA field names, and lie on the disk. A geometry that
// does not fit the table puts the loader into the middle of the partition.
#pragma once

#include <cstdint>
#include <string>
#include "platform/host/disks/geometry.h"

struct PartitionStart {
    uint8_t head, cylinderByte, sectorByte;   // as the entry stores them
    uint32_t firstSector;                     // the entry's LBA field
};

// False with the whole refusal (both sector numbers, the geometry, where it
// came from and what to do) when the two disagree or the sector is past
// the last of `sectors`; on success, `lba` is the sector. `sourceText`,
// where given, says where the geometry came from in place of the source's
// own words (a header's translation); `header` names the image header a
// geometry from one came from.
bool CheckPartitionStart(const PartitionStart& start, const HostGeometry& geometry, GeometrySource source,
                         uint64_t sectors, uint64_t& lba, std::string& problem, const char* sourceText = nullptr,
                         const char* header = "image header");
