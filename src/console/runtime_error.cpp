// Formats the run-time error report; the code address is where the failing
// operation was called from.
#include "console/runtime_error.h"
#include "platform/platform.h"

// Four hexadecimal digits of `value` at `digits`.
static void PutHex(char* digits, uint16_t value)
{
    for (int i = 3; i >= 0; --i, value >>= 4)
        digits[i] = "0123456789ABCDEF"[value & 0xF];
}

void RuntimeError(uint8_t number)
{
    uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    // The report with its blanks filled in place (the program ends with
    // it): the number at 14, the segment at 21, the offset at 26.
    static char report[] = "Runtime error 000 at 0000:0000.\r\n";
    report[14] = static_cast<char>('0' + number / 100);
    report[15] = static_cast<char>('0' + number / 10 % 10);
    report[16] = static_cast<char>('0' + number % 10);
    PutHex(report + 21, CodeSegment());
    PutHex(report + 26, offset);
    StandardOutputWrite(report, sizeof report - 1);
    ProgramExit(number);
}
