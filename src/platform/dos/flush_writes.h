// What DOS and a resident write-behind disk cache keep back, written to the
// disk: after the sector write, after each file's close and after the
// backup's rename, so that nothing the program reports as done waits in
// memory for a user who switches off.
#pragma once

// FlushWrites in int_call.S keeps every register but the flags, which the
// compiler is told, so that a caller's values live across it.
inline void FlushWrites() { asm volatile("calll FlushWrites" : : : "memory", "cc"); }
