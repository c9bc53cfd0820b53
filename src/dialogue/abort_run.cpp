// AbortRun and EndRun: how every refusal and declined question ends the run.
#include "dialogue/abort_run.h"
#include "console/console.h"
#include "console/pieces.h"
#include "platform/platform.h"

void AbortRun(const char* first, const char* closing)
{
    Write(first);
    WritePieces(PIECE("\r\n") LINE_END);
    EndRun(closing);
}

void EndRun(const char* closing)
{
    SetColors(7, 0);
    Write(closing);
    LineEnd();
    ProgramExit(0);
}
