// The run-time error report for a failing file operation on the backup
// file: "Runtime error NNN at SSSS:OOOO." on standard output, exit code NNN.
#pragma once

#include <stdint.h>

[[noreturn]] void RuntimeError(uint8_t number);
