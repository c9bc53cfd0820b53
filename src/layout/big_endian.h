// Numbers as VHD footers and qcow2 headers store them: highest byte first.
#pragma once

#include <stdint.h>

inline uint16_t BigEndian16(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

inline uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

inline uint64_t BigEndian64(const uint8_t* bytes)
{
    return uint64_t(BigEndian32(bytes)) << 32 | BigEndian32(bytes + 4);
}
