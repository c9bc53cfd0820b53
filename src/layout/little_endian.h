// Numbers as the PC's sectors store them: lowest byte first.
#pragma once

#include <stdint.h>

inline uint16_t LittleEndian16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

inline uint32_t LittleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline uint64_t LittleEndian64(const uint8_t* bytes)
{
    return LittleEndian32(bytes) | uint64_t(LittleEndian32(bytes + 4)) << 32;
}
