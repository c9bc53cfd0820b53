// What the host build keeps of its run, all in one session: the screen,
// where keys come from, the arguments for the program, the disks named on
// the command line, the one open file and what a dry run holds back.
#pragma once

#include <sys/stat.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>
#include "layout/boot_sector.h"
#include "platform/host/disks/disk.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/text_screen.h"

struct screen;

// The ncurses front end (terminal/terminal.cpp).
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

struct KeyboardState {
    bool scriptEnded = false;
    std::sig_atomic_t breakKeysDelivered = 0;   // 0000h keys put in the buffer for Ctrl-Breaks
};

// The current directory's names, read at the first name that is not there
// as spelled and kept up to date with the run's own create, rename and
// delete, so that a folder of many files is read once, not at every call.
// The folder stays open: while it is, no other folder can take its inode,
// so the same device, inode and modification time mean the same names.
struct DirectoryListing {
    int fd = -1;
    struct stat seen {};
    std::vector<std::string> names;
};

// DOS file semantics (files/dos_files.cpp): the program's one open file.
struct HostFilesState {
    int openFile = -1;
    bool writable = false;   // opened for reading and writing
    bool written = false;
    std::string backupPath;  // --backup, or empty for BOOTSEC.ORI in the current directory
    DirectoryListing listing;
};

// --dry-run (files/dry_run.cpp): the sector writes and the backup in memory.
struct SectorChange {
    uint8_t drive;
    uint64_t offset;         // of the sector, in bytes from the start of the disk
    uint8_t before[BootSectorSize], after[BootSectorSize];
};
struct DryRunState {
    bool active = false;
    std::vector<SectorChange> changes;
    bool fileOpen = false;
    std::string fileName;    // the file a real run would have written
    uint32_t fileBytes = 0;
};

// The disks named with --disk (disks/disks.cpp), as BIOS drives 80h, 81h, ...
struct HostDisksState {
    std::vector<HostDisk> disks;
    int missingDisk = -1;    // the lowest hard disk asked for that no --disk names
    std::string writeFailure;   // the system call that failed the write, for the end of the run
};

// --yes and the options that answer its other questions.
struct ScriptAnswers {
    bool yes = false;                // C, the proposed partition, Y, Y; any other question ends the run
    int partition = -1;              // --partition N: the partition prompt's answer
    bool continueAnyway = false, acceptGeometryMismatch = false, overwriteBackup = false, restoreAnyway = false;
};

struct HostSession {
    TextScreen screen;
    bool terminal = false;        // ncurses screen and keys
    bool scriptedKeys = false;    // keys from standard input, one byte each
    bool printTranscript = false; // plain transcript on standard output at the end
    ScriptAnswers answers;        // with --yes, no keys are read at all
    TextEncoding encoding = TextEncoding::Utf8;   // the locale's: screen and transcript
    std::deque<uint16_t> keys;    // the keyboard buffer
    std::vector<std::string> arguments;   // code page 437, for the program
    std::string standardOutput;   // written after the screen, at the end
    std::string refusal;          // why the run was refused, on standard error at the end
    TerminalState ncurses;
    KeyboardState keyboard;
    HostFilesState files;
    DryRunState dryRun;
    HostDisksState disks;
};

HostSession& Host();
// Written by the SIGINT handler, hence globals of that type outside the session.
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t BreakKeys;   // Ctrl-Breaks so far
bool BreakKeyDue();                            // a Ctrl-Break whose 0000h key is not yet in the buffer

// The ncurses front end.
bool TerminalStart(std::string& problem);
void TerminalDraw();                 // when anything has changed since the last time
void TerminalWaitForKeys();          // draws, then sleeps until a key, a signal or a new size
void TerminalDiscardTyped();
void TerminalStop();

// Ends the run: terminal restored, transcript and standard output printed.
[[noreturn]] void HostExit(int code);
// Ends the run with exit status 1 and the reason on standard error.
[[noreturn]] void HostRefuse(const std::string& reason);
