// The ncurses front end: the page drawn in the PC's colours, typed keys
// into the keyboard buffer.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include "platform/host/terminal/text_screen.h"

struct screen;

struct TerminalShown {   // what the terminal shows, to tell whether anything needs drawing
    TextScreen::Cells cells;
    int cursorColumn, cursorRow;
    bool blinking;
    int lines, columns;
    bool operator==(const TerminalShown&) const = default;
};
struct TerminalState {
    bool active = false, manyColours = false;
    struct screen* curses = nullptr;   // ncurses' SCREEN
    FILE* in = nullptr;
    FILE* out = nullptr;
    std::optional<TerminalShown> shown;
    // For tests and figures: with TESSARK_TERMINAL_COUNTS set, the file it
    // names gets a line for each redraw ("redraw"), each start of a wait
    // ("sleep") and each end of one ("wakeup"); a run that ends in "sleep"
    // is waiting.
    int countsFile = -1;
};

bool TerminalStart(std::string& problem);
bool TerminalActive();               // started and not yet stopped
void TerminalDraw();                 // when anything has changed since the last time
void TerminalWaitForKeys();          // draws, then sleeps until a key, a signal or a new size
void TerminalDiscardTyped();
void TerminalStop();
