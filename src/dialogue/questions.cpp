// Pieces every question and message of the dialogue shares.
#include "dialogue/questions.h"
#include "console/console.h"
#include "dialogue/abort_run.h"

const char NoChangesMade[] = "No changes were made. Aborted.";

void WriteTag(const char* tag)
{
    SetColors(7, 0);
    Write(" ");
    SetColors(14, 4);
    Write(tag);
    SetColors(12, 0);
}

void AnswerYesOrAbort()
{
    SetColors(15, 0);
    Write("  -> ");
    char answer = AskKey();
    SetColors(10, 0);
    if (answer != 'Y')
        AbortRun("No", NoChangesMade);
    Write("Yes");
    LineEnd();
}
