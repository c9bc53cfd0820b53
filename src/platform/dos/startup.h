// The entries startup.S and the C++ side call across: plain C names, so the
// assembly spells no mangled ones. Arguments in registers (-mregparm=3),
// none on the stack, so the callee-pops convention (-mrtd) pops nothing.
#pragma once

#include <stdint.h>

extern "C" {
// In startup.S, put into the vectors by program.cpp.
void BreakHandler();           // int 1Bh: sets the pending-break mark
void CtrlCHandler();           // int 23h: ends the program through DosExit(255)
void CriticalErrorHandler();   // int 24h: Fail where DOS allows it, else CriticalErrorExit
void TerminateHandler();       // PSP:000Ah: RestoreVectors, then on to the parent

// In program.cpp and dos_files.cpp, called from startup.S.
[[noreturn]] void DosMain();               // once the stack and .bss are ready
[[noreturn]] void DosExit(uint8_t code);   // ProgramExit under a C name; code in AL
[[noreturn]] void CriticalErrorExit(uint8_t code);   // the run-time error report for it
void RestoreVectors();                     // every vector as the program found it
extern uint32_t SavedTerminate;            // the parent's terminate address
extern uint32_t PspTerminate;              // PSP:000Ah (tessark_com.ld), segment high
}
