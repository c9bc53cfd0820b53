// Words outside our segment (the text page, the BIOS data area), reached
// through FS so that DS and ES stay what the compiled code expects.
#pragma once

#include <stdint.h>

inline uint16_t FarRead16(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %w0"
                 : "=r"(value)
                 : "r"(segment), "r"(uint32_t(offset))
                 : "memory");
    return value;
}

inline void FarWrite16(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%k2)"
                 :
                 : "r"(segment), "r"(value), "r"(uint32_t(offset))
                 : "memory");
}

// One AND on the byte, so an interrupt cannot come between its read and write.
inline void FarClearBits8(uint16_t segment, uint16_t offset, uint8_t bits)
{
    asm volatile("movw %w0, %%fs\n\tandb %b1, %%fs:(%k2)"
                 :
                 : "r"(segment), "q"(uint8_t(~bits)), "r"(uint32_t(offset))
                 : "memory", "cc");
}
