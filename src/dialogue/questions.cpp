// Pieces every question and message of the dialogue shares.
#include "dialogue/questions.h"
#include "console/console.h"
#include "dialogue/abort_run.h"

const char NoChangesMade[] = "No changes were made. Aborted.";

void AnswerYesOrAbort(DialogueQuestion question)
{
    WritePieces(WHITE PIECE("  -> "));
    char answer = AskKey(question);
    SetColors(10, 0);
    if (answer != 'Y')
        AbortRun("No", NoChangesMade);
    WritePieces(PIECE("Yes") LINE_END);
}
