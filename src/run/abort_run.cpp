// AbortRun: how every refusal and declined question ends the run.
#include "run/run_driver.h"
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
