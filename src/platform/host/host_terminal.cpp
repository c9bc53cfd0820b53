// The ncurses front end: draws the 80x25 page from its cells in the PC's
// colours and turns typed keys into BIOS keystrokes (scan code, character).
#include <clocale>
#include <csignal>
#include <cstdio>
#include <curses.h>
#include <unistd.h>
#include "platform/host/cp437.h"
#include "platform/host/host_session.h"

namespace {
bool Active = false;
bool ManyColours = false;
SCREEN* Screen = nullptr;
FILE* TerminalIn = nullptr;
FILE* TerminalOut = nullptr;

// PC colour number to curses colour number.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairFor(int foreground, int background) { return static_cast<short>(1 + foreground * 8 + background); }

void SetUpColours()
{
    start_color();
    ManyColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    for (int f = 0; f < 16; ++f)
        for (int b = 0; b < 8; ++b) {
            short fg = ManyColours ? static_cast<short>(CursesColour[f & 7] + (f & 8)) : CursesColour[f & 7];
            if (PairFor(ManyColours ? f : f & 7, b) < COLOR_PAIRS)
                init_pair(PairFor(ManyColours ? f : f & 7, b), fg, CursesColour[b]);
        }
}

attr_t AttributesFor(uint8_t pcAttribute, short& pair)
{
    int foreground = pcAttribute & 0x0F, background = pcAttribute >> 4 & 7;
    attr_t extra = A_NORMAL;
    if ((pcAttribute & 0x80) && Host().screen.blinking)
        extra |= A_BLINK;
    if (!ManyColours && (foreground & 8)) {
        extra |= A_BOLD;
        foreground &= 7;
    }
    pair = PairFor(foreground, background);
    return extra;
}

// Restores the terminal on a crash, then lets the signal do its work.
void OnFatalSignal(int signal)
{
    TerminalStop();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A curses key code as a BIOS keystroke: scan code high, character low.
uint16_t BiosKey(int code, bool special)
{
    if (!special) {
        if (code == '\n' || code == '\r')
            return 0x1C0D;
        if (code == 27)
            return 0x011B;
        if (code == 127 || code == 8)
            return 0x0E08;
        if (code == '\t')
            return 0x0F09;
        uint8_t character = '?';
        if (code < 0x80)
            character = static_cast<uint8_t>(code);
        else
            UnicodeToCp437(static_cast<char32_t>(code), character);
        return character;
    }
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return static_cast<uint16_t>((0x3B + code - KEY_F(1)) << 8);
    switch (code) {
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    case KEY_ENTER: return 0x1C0D;
    case KEY_BACKSPACE: return 0x0E08;
    case KEY_UP: return 0x48E0;
    case KEY_DOWN: return 0x50E0;
    case KEY_LEFT: return 0x4BE0;
    case KEY_RIGHT: return 0x4DE0;
    case KEY_HOME: return 0x47E0;
    case KEY_END: return 0x4FE0;
    case KEY_PPAGE: return 0x49E0;
    case KEY_NPAGE: return 0x51E0;
    case KEY_IC: return 0x52E0;
    case KEY_DC: return 0x53E0;
    default: return 0;
    }
}
}  // namespace

bool TerminalStart(std::string& problem)
{
    std::setlocale(LC_ALL, "");
    TerminalIn = isatty(STDIN_FILENO) ? stdin : fopen("/dev/tty", "r");
    TerminalOut = isatty(STDOUT_FILENO) ? stdout : fopen("/dev/tty", "w");
    if (!TerminalIn || !TerminalOut) {
        problem = "no terminal to show the dialogue on";
        return false;
    }
    Screen = newterm(nullptr, TerminalOut, TerminalIn);
    if (!Screen) {
        problem = "this terminal type is not known to ncurses (check TERM)";
        return false;
    }
    Active = true;
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, OnFatalSignal);
    if (COLS < TextScreen::Columns || LINES < TextScreen::Rows) {
        TerminalStop();
        problem = "the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                  "; TESSARK needs at least 80x25";
        return false;
    }
    cbreak();       // Ctrl-C stays a signal: it is the Ctrl-Break of the PC
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors())
        SetUpColours();
    return true;
}

void TerminalDraw()
{
    if (!Active)
        return;
    const TextScreen& screen = Host().screen;
    for (int r = 0; r < TextScreen::Rows; ++r)
        for (int c = 0; c < TextScreen::Columns; ++c) {
            short pair;
            attr_t attributes = AttributesFor(screen.Attribute(c, r), pair);
            wchar_t character[2] = {static_cast<wchar_t>(Cp437ToUnicode(screen.Character(c, r))), 0};
            if (character[0] == 0)
                character[0] = L' ';
            cchar_t cell;
            setcchar(&cell, character, attributes, has_colors() ? pair : 0, nullptr);
            mvadd_wch(r, c, &cell);
        }
    move(screen.cursorRow, screen.cursorColumn);
    refresh();
}

void TerminalPollKeys(int waitMilliseconds)
{
    if (!Active)
        return;
    TerminalDraw();
    timeout(waitMilliseconds);
    wint_t code;
    int kind;
    while ((kind = get_wch(&code)) != ERR) {
        timeout(0);
        uint16_t key = BiosKey(static_cast<int>(code), kind == KEY_CODE_YES);
        if (key != 0 && Host().keys.size() < 15)
            Host().keys.push_back(key);
    }
}

void TerminalDiscardTyped()
{
    if (Active)
        flushinp();
}

void TerminalStop()
{
    if (!Active)
        return;
    Active = false;
    endwin();
    delscreen(Screen);
    Screen = nullptr;
}
