// The DOS error numbers the host's file services answer with, as int 21h
// returns them, and the critical errors as the program counts them (150 +
// the critical error handler's code). File not found is the core's own.
#pragma once

#include <cstdint>
#include "platform/platform.h"

constexpr uint16_t DosPathNotFound = 3, DosTooManyFiles = 4, DosAccessDenied = 5, DosInvalidHandle = 6,
                   DosNotSameDevice = 0x11, DosFileExists = 0x50;
constexpr uint16_t CriticalWriteProtect = 150, CriticalNotReady = 152, CriticalWriteFault = 160,
                   CriticalReadFault = 161, CriticalGeneral = 162;
