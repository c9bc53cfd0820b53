// A CHS address as int 13h and a partition entry hold it: the head byte,
// the sector byte (the sector in bits 0-5, cylinder bits 8-9 in bits 6-7)
// and the cylinder byte (cylinder bits 0-7); and the sector it names under
// a geometry of heads and sectors per track.
#pragma once

#include <stdint.h>
#include "layout/master_boot_record.h"

constexpr uint8_t ChsSectorOf(uint8_t sectorByte) { return sectorByte & ChsSectorMask; }
constexpr uint16_t ChsCylinderOf(uint8_t cylinderByte, uint8_t sectorByte)
{
    return uint16_t(cylinderByte | (sectorByte & ChsCylinderHighMask) << ChsCylinderHighShift);
}
constexpr uint8_t ChsSectorByte(uint16_t cylinder, uint8_t sector)
{
    return uint8_t((sector & ChsSectorMask) | (cylinder >> ChsCylinderHighShift & ChsCylinderHighMask));
}
constexpr uint8_t ChsCylinderByte(uint16_t cylinder) { return uint8_t(cylinder); }

// Sectors count from 1 up to the sectors per track, heads from 0.
constexpr bool ChsInGeometry(uint32_t heads, uint32_t sectorsPerTrack, uint32_t head, uint32_t sector)
{
    return sector != 0 && sector <= sectorsPerTrack && head < heads;
}
// The sector an address in the geometry names, counting from 0.
constexpr uint64_t LbaOfChsAddress(uint32_t heads, uint32_t sectorsPerTrack, uint32_t cylinder, uint32_t head,
                                   uint32_t sector)
{
    return (uint64_t(cylinder) * heads + head) * sectorsPerTrack + sector - 1;
}
