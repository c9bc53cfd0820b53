// The coloured 80-column console and the keyboard, over the platform's
// video and keyboard services. Every Write and line end is an output point,
// where a pending Ctrl-Break ends the program with "^C" and exit code 255.
#pragma once

#include <stdint.h>
#include "console/text.h"
#include "platform/platform.h"

void ConsoleSetup();       // colour text mode 2 or 3, or mono 7, kept; any other becomes mode 3
void SetColors(uint8_t foreground, uint8_t background);   // 142 = blinking yellow
void SetBlinkMode(bool blinking);
void ClearScreen();
void ShowBanner();

void Write(const char* literal);       // "\r" and "\n" act as CR and LF
void Write(const Text& text);
void WriteChar(char character);
void WriteNumber(uint32_t value, uint8_t width = 0);   // decimal, blank-padded
void WriteNumberBetweenBlanks(uint8_t number);   // " <number> ", three output points
void LineEnd();                        // CR LF

uint8_t CursorColumn();
uint8_t CursorRow();
void SetCursor(uint8_t column, uint8_t row);

bool KeyAvailable();
uint16_t ReadKeyCode();
void FlushKeyboard();
// Waits, upper-cases a-z, then discards the rest; names the question to
// the platform first.
char AskKey(DialogueQuestion question);

// The Ctrl-Break ending itself: keys discarded, "^C", line end, exit 255.
// AskKey ends so too where the platform's keystrokes come from a script
// that has run out.
[[noreturn]] void EndOnBreak();

extern char LastKey;           // the last answer, upper-cased
