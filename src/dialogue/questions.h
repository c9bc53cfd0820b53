// Pieces every question and message of the dialogue shares.
#pragma once

#include "console/pieces.h"
#include "platform/platform.h"

extern const char NoChangesMade[];   // "No changes were made. Aborted."

// A " ERROR: " or " WARNING: " tag: a blank in (7, 0), the tag in yellow on
// red, then light red on black for the message.
#define TAG(tag) GREY PIECE(" ") YELLOW_ON_RED PIECE(tag) LIGHT_RED

// The end of a yes/no question: "  -> " in (15, 0), one key; "Y" writes
// "Yes" and returns, any other key ends the run with "No".
void AnswerYesOrAbort(DialogueQuestion question);
