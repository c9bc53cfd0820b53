// The four keyboard operations and AskKey, the pattern of every question.
#include "console/console.h"
#include "platform/platform.h"

char LastKey;

bool KeyAvailable() { return KeyboardHasKey(); }

uint16_t ReadKeyCode() { return KeyboardReadKey(); }

void FlushKeyboard() { KeyboardDiscard(); }

char AskKey(DialogueQuestion question)
{
    QuestionAsked(question);
    while (!KeyAvailable())
        if (KeyboardInputEnded())   // the end of a script acts as Ctrl-Break
            EndOnBreak();
    char key = static_cast<char>(ReadKeyCode() & 0xFF);
    if (key >= 'a' && key <= 'z')
        key = static_cast<char>(key - 32);
    FlushKeyboard();
    LastKey = key;
    return key;
}
