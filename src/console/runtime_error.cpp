// Formats the run-time error report; the code address is where the failing
// operation was called from.
#include "console/runtime_error.h"
#include "console/text.h"
#include "platform/platform.h"

static void AppendHex(Text& text, uint16_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        TextAppend(text, "0123456789ABCDEF"[value >> shift & 0xF]);
}

void RuntimeError(uint8_t number)
{
    uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    Text report;
    TextClear(report);
    TextAppend(report, "Runtime error ");
    TextAppend(report, static_cast<char>('0' + number / 100));
    TextAppend(report, static_cast<char>('0' + number / 10 % 10));
    TextAppend(report, static_cast<char>('0' + number % 10));
    TextAppend(report, " at ");
    AppendHex(report, CodeSegment());
    TextAppend(report, ':');
    AppendHex(report, offset);
    TextAppend(report, ".\r\n");
    StandardOutputWrite(report.chars, report.length);
    ProgramExit(number);
}
