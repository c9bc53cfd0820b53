// One register frame for every BIOS and DOS call: the caller fills it,
// IntCall (int_call.S) loads it, issues the interrupt and stores the result.
// The FRAME_* offsets are the layout int_call.S relies on: the order of the
// registers as pusha leaves them on the stack, then ES, DS and FLAGS.
#pragma once

#define FRAME_DI 0x00
#define FRAME_SI 0x02
#define FRAME_BP 0x04
#define FRAME_SP 0x06     // pusha's slot; never loaded
#define FRAME_BX 0x08
#define FRAME_DX 0x0A
#define FRAME_CX 0x0C
#define FRAME_AX 0x0E
#define FRAME_ES 0x10
#define FRAME_DS 0x12
#define FRAME_FLAGS 0x14
#define FRAME_SIZE 0x16

#define FLAG_CARRY 0x0001
#define FLAG_INTERRUPT 0x0200

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#define FRAME_WORD_PAIR(name)       \
    union {                         \
        uint16_t name##x;           \
        struct {                    \
            uint8_t name##l, name##h; \
        };                          \
    }

struct RegisterFrame {
    uint16_t di;          // 0x00
    uint16_t si;          // 0x02
    uint16_t bp;          // 0x04
    uint16_t spSlot;      // 0x06
    FRAME_WORD_PAIR(b);   // 0x08 bx, bl, bh
    FRAME_WORD_PAIR(d);   // 0x0a dx, dl, dh
    FRAME_WORD_PAIR(c);   // 0x0c cx, cl, ch
    FRAME_WORD_PAIR(a);   // 0x0e ax, al, ah
    uint16_t es;          // 0x10
    uint16_t ds;          // 0x12
    uint16_t flags;       // 0x14
};
#undef FRAME_WORD_PAIR

static_assert(offsetof(RegisterFrame, di) == FRAME_DI);
static_assert(offsetof(RegisterFrame, si) == FRAME_SI);
static_assert(offsetof(RegisterFrame, bp) == FRAME_BP);
static_assert(offsetof(RegisterFrame, bx) == FRAME_BX);
static_assert(offsetof(RegisterFrame, dx) == FRAME_DX);
static_assert(offsetof(RegisterFrame, cx) == FRAME_CX);
static_assert(offsetof(RegisterFrame, ax) == FRAME_AX);
static_assert(offsetof(RegisterFrame, ah) == FRAME_AX + 1);
static_assert(offsetof(RegisterFrame, es) == FRAME_ES);
static_assert(offsetof(RegisterFrame, ds) == FRAME_DS);
static_assert(offsetof(RegisterFrame, flags) == FRAME_FLAGS);
static_assert(sizeof(RegisterFrame) == FRAME_SIZE);

// A frame for a call: all registers zero, DS and ES our segment, interrupts
// on, and the carry set, so that a service that does nothing reports failure.
void InitRegisters(RegisterFrame& frame);

// The frame the platform's calls share: no call nests in another, and the
// interrupt handlers (startup.S) use none. At a fixed address it costs less
// code than a frame on the stack of every caller.
extern RegisterFrame Registers;

// Registers as InitRegisters leaves them, with AX, DX and BX given; the
// caller sets any other register before Interrupt.
RegisterFrame& SetRegisters(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0);
// int `vector` on Registers; returns them as the service left them.
RegisterFrame& Interrupt(uint8_t vector);

// Issues int `vector` with the registers of `in`; the registers the service
// returned go to `out` (which may be `in`).
extern "C" __attribute__((regparm(3))) void IntCall(uint8_t vector, const RegisterFrame* in,
                                                    RegisterFrame* out);

inline bool Carry(const RegisterFrame& frame) { return frame.flags & FLAG_CARRY; }

// Our own segment: CS = DS = ES = SS in a .COM.
inline uint16_t OwnSegment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// 16-bit offset within our segment of a pointer into it.
inline uint16_t Offset(const void* pointer) { return uint16_t(reinterpret_cast<uintptr_t>(pointer)); }
#endif
