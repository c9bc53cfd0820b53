// The ncurses front end: draws the 80x25 page from its cells in the PC's
// colours and turns typed keys into BIOS keystrokes (scan code, character).
// It sleeps until a key, a signal or a new terminal size comes, and draws
// only when the page, the cursor or the size has changed since last time.
// On a terminal of fewer than 25 rows it shows the rows around the cursor.
#include "platform/host/terminal/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/key_buffer.h"
#include "platform/host/terminal/page.h"

namespace {
constexpr int FewestRows = 24;
TerminalState Terminal;
TerminalState& State() { return Terminal; }

void Count(const char* line)
{
    if (State().countsFile >= 0 && write(State().countsFile, line, std::strlen(line)) < 0) {
        close(State().countsFile);   // a full disk ends the counting, not the dialogue
        State().countsFile = -1;
    }
}

bool OpenCountsFile(std::string& problem)
{
    const char* path = std::getenv("TESSARK_TERMINAL_COUNTS");
    if (!path || !*path)
        return true;
    State().countsFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (State().countsFile < 0)
        problem = std::string("cannot write the terminal counts to ") + path + ": " + std::strerror(errno);
    return State().countsFile >= 0;
}

// PC colour number to curses colour number.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairFor(int foreground, int background) { return static_cast<short>(1 + foreground * 8 + background); }

void SetUpColours()
{
    start_color();
    State().manyColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    for (int f = 0; f < 16; ++f)
        for (int b = 0; b < 8; ++b) {
            short fg = State().manyColours ? static_cast<short>(CursesColour[f & 7] + (f & 8)) : CursesColour[f & 7];
            if (PairFor(State().manyColours ? f : f & 7, b) < COLOR_PAIRS)
                init_pair(PairFor(State().manyColours ? f : f & 7, b), fg, CursesColour[b]);
        }
}

attr_t AttributesFor(uint8_t pcAttribute, short& pair)
{
    int foreground = pcAttribute & 0x0F, background = pcAttribute >> 4 & 7;
    attr_t extra = A_NORMAL;
    if ((pcAttribute & 0x80) && Page().screen.blinking)
        extra |= A_BLINK;
    if (!State().manyColours && (foreground & 8)) {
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
    State().in = isatty(STDIN_FILENO) ? stdin : fopen("/dev/tty", "r");
    State().out = isatty(STDOUT_FILENO) ? stdout : fopen("/dev/tty", "w");
    if (!State().in || !State().out) {
        problem = "no terminal to show the dialogue on";
        return false;
    }
    if (!OpenCountsFile(problem))
        return false;
    State().curses = newterm(nullptr, State().out, State().in);
    if (!State().curses) {
        problem = "this terminal type is not known to ncurses (check TERM)";
        return false;
    }
    State().active = true;
    // SIGTERM, SIGHUP and SIGQUIT restore it too, with the end of the run (main).
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, OnFatalSignal);
    if (COLS < TextScreen::Columns || LINES < FewestRows) {
        TerminalStop();
        problem = "the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                  "; TESSARK needs at least 80x" + std::to_string(FewestRows);
        return false;
    }
    cbreak();       // Ctrl-C stays a signal: it is the Ctrl-Break of the PC
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);   // the wait is ours, in TerminalWaitForKeys
    set_escdelay(25);
    if (has_colors())
        SetUpColours();
    return true;
}

namespace {
void PutCell(int line, int column, uint8_t character, uint8_t pcAttribute)
{
    short pair;
    attr_t attributes = AttributesFor(pcAttribute, pair);
    if (!has_colors())
        pair = 0;
    if (Page().encoding == TextEncoding::Utf8) {
        wchar_t wide[2] = {static_cast<wchar_t>(Cp437ToUnicode(character)), 0};
        if (wide[0] == 0)
            wide[0] = L' ';
        cchar_t cell;
        setcchar(&cell, wide, attributes, pair, nullptr);
        mvadd_wch(line, column, &cell);
    } else {
        // Without UTF-8 the lines and blocks come from the terminal's own set.
        char letter = LineDrawingLetter(character);
        chtype shape = letter ? NCURSES_ACS(letter) : static_cast<unsigned char>(NearestAscii(character));
        mvaddch(line, column, shape | attributes | COLOR_PAIR(pair));
    }
}

void Draw(const TerminalShown& now)
{
    if (!State().shown || State().shown->lines != now.lines || State().shown->columns != now.columns)
        erase();
    // The rows of the page that fit, the cursor's row always among them.
    int rows = std::min(now.lines, int(TextScreen::Rows));
    int top = std::clamp(now.cursorRow - (rows - 1), 0, TextScreen::Rows - rows);
    int columns = std::min(now.columns, int(TextScreen::Columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            uint16_t cell = now.cells[top + r][c];
            PutCell(r, c, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
        }
    move(now.cursorRow - top, now.cursorColumn);
    refresh();
    State().shown = now;
    Count("redraw\n");
}

// Moves the keys that ncurses has into the keyboard buffer; never waits,
// except for the rest of an escape sequence.
void TakeTypedKeys()
{
    wint_t code;
    int kind;
    while ((kind = get_wch(&code)) != ERR) {
        uint16_t key = BiosKey(static_cast<int>(code), kind == KEY_CODE_YES);
        if (key != 0 && Keyboard().keys.size() < 15)
            Keyboard().keys.push_back(key);
    }
}
}  // namespace

void TerminalDraw()
{
    if (!State().active)
        return;
    const TextScreen& screen = Page().screen;
    TerminalShown now{screen.AllCells(), screen.cursorColumn, screen.cursorRow, screen.blinking, LINES, COLS};
    if (!State().shown || !(*State().shown == now))
        Draw(now);
}

void TerminalWaitForKeys()
{
    if (!State().active)
        return;
    // Ctrl-C and a new size stay blocked until ppoll, so that neither can
    // come between the last look and the sleep and leave it waiting.
    sigset_t wakers, before;
    sigemptyset(&wakers);
    sigaddset(&wakers, SIGINT);
    sigaddset(&wakers, SIGWINCH);
    sigprocmask(SIG_BLOCK, &wakers, &before);
    TakeTypedKeys();
    TerminalDraw();
    if (Keyboard().keys.empty() && !BreakKeyDue()) {
        pollfd terminal = {fileno(State().in), POLLIN, 0};
        Count("sleep\n");
        ppoll(&terminal, 1, nullptr, &before);
        Count("wakeup\n");
        // A terminal that is gone would wake every poll at once: end as
        // the hang-up of a closed terminal ends the program.
        if (terminal.revents & (POLLHUP | POLLERR | POLLNVAL))
            std::raise(SIGHUP);
        TakeTypedKeys();   // a new size comes as KEY_RESIZE
        TerminalDraw();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool TerminalActive() { return State().active; }

void TerminalDiscardTyped()
{
    if (State().active)
        flushinp();
}

void TerminalStop()
{
    if (!State().active)
        return;
    State().active = false;
    endwin();
    delscreen(State().curses);
    State().curses = nullptr;
    State().shown.reset();
}
