// The CHS start of the chosen partition against its LBA field.
#include "platform/host/disks/partition_start.h"

#include "layout/chs.h"

namespace {
std::string GeometryWords(const HostGeometry& geometry, const std::string& source)
{
    return std::to_string(geometry.heads) + " heads and " + std::to_string(geometry.sectorsPerTrack) +
           " sectors per track (" + source + ")";
}

std::string WhatToDo(GeometrySource source, const char* header)
{
    if (FromImageHeader(source))
        return std::string("The partition table was made with another geometry than the ") + header +
               "'s: give that one (--geometry HEADS/SECTORS).";
    switch (source) {
    case GeometrySource::Given:
        return "Leave out --geometry to use the partition table's own geometry, or give the one the table "
               "was made with.";
    case GeometrySource::PartitionTable:
        return "The entry's CHS start does not match the rest of the table: give the geometry the table was "
               "made with (--geometry HEADS/SECTORS), or correct the entry with a partitioning tool.";
    default: break;
    }
    return "Give the geometry the partition table was made with: --geometry HEADS/SECTORS.";
}
}  // namespace

bool CheckPartitionStart(const PartitionStart& start, const HostGeometry& geometry, GeometrySource source,
                         uint64_t sectors, uint64_t& lba, std::string& problem, const char* sourceText,
                         const char* header)
{
    uint32_t sector = ChsSectorOf(start.sectorByte), cylinder = ChsCylinderOf(start.cylinderByte, start.sectorByte);
    std::string chs = "its CHS start (cylinder " + std::to_string(cylinder) + ", head " + std::to_string(start.head) +
                      ", sector " + std::to_string(sector) + ")";
    std::string lbaField = "the chosen partition starts at sector " + std::to_string(start.firstSector) +
                           " by its LBA field, but ";
    std::string reached;
    if (LbaOfChs(geometry, sectors, start.head, start.cylinderByte, start.sectorByte, lba)) {
        if (lba == start.firstSector && lba != 0)
            return true;
        if (lba == 0) {
            // Both agree on the master boot record itself: writing there
            // would replace the partition table.
            problem = "the chosen partition starts at sector 0, the master boot record, by its LBA field and " + chs +
                      ", so nothing was written. Correct the entry with a partitioning tool.";
            return false;
        }
        reached = chs + " is sector " + std::to_string(lba);
    } else if (!ChsInGeometry(geometry.heads, geometry.sectorsPerTrack, start.head, sector)) {
        reached = chs + " does not exist";
    } else {
        reached = chs + " lies past the end of the disk (" + std::to_string(sectors) + " sectors)";
    }
    std::string from = sourceText ? sourceText : GeometrySourceText(source, header);
    problem = lbaField + reached + " under " + GeometryWords(geometry, from) +
              ". Its boot sector would be read and written in the wrong place, so nothing was written. " +
              WhatToDo(source, header);
    return false;
}
