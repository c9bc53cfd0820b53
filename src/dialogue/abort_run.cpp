// AbortRun: how every refusal and declined question ends the run.
#include "dialogue/abort_run.h"
#include "console/console.h"
#include "platform/platform.h"

void AbortRun(const char* first, const char* closing)
{
    Write(first);
    Write("\r\n");
    LineEnd();
    SetColors(7, 0);
    Write(closing);
    LineEnd();
    ProgramExit(0);
}
