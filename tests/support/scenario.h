// A scenario: the PC a run starts on (arguments, keys, disks, files, faults)
// and what the run left behind. The same scenario runs in-process on a
// scripted PC, as build/tessark, and as TESSARK.COM in the PC emulator.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "support/disk_faults.h"
#include "support/file_faults.h"

// A keystroke as the BIOS delivers it: scan code high, character low.
struct KeyEvent {
    enum class When {
        OnWait,     // typed when the program waits on an empty keyboard buffer
        Together,   // typed together with the key before it
        AtText,     // typed as soon as the screen shows `text`
    };
    uint16_t code = 0;
    bool ctrlBreak = false;   // Ctrl-Break, as a PC BIOS handles it: the buffer emptied,
                              // 0000h stored, the break flag set, int 1Bh called
    When when = When::OnWait;
    std::string text;
};

KeyEvent Key(char character);
KeyEvent ScanKey(uint16_t code);   // e.g. 0x3B00 for F1
KeyEvent CtrlBreak();
KeyEvent Together(KeyEvent key);
KeyEvent AtText(const std::string& text, KeyEvent key);
std::vector<KeyEvent> Keys(const std::string& characters);   // one OnWait key each

struct DiskSpec {
    DiskGeometry geometry;
    std::map<uint32_t, Sector> sectors;   // by LBA; the rest reads as zeros
    std::vector<DiskFault> faults;        // of its int 13h calls
};

enum RunKind : unsigned { InProcess = 1, HostBinary = 2, DosProgram = 4, AllRuns = 7 };

struct Scenario {
    std::string name;
    std::vector<std::string> arguments;    // UTF-8
    std::vector<KeyEvent> keys;
    std::vector<DiskSpec> disks;           // hard disk 0, 1, ...
    std::map<std::string, std::vector<uint8_t>> files;   // in the current directory
    std::set<std::string> readOnlyFiles;
    // Anything more in the current directory (links, folders, FIFOs), made
    // after the files; called with the directory's path.
    std::function<void(const std::string&)> stage;
    FileFaults fileFaults;                 // for the runs that can stage them
    uint8_t videoMode = 3;                 // the BIOS video mode at the start
    unsigned runs = AllRuns;               // where this scenario can be staged
    bool hostGeometryGiven = true;         // the host run names each disk's geometry with --geometry
};

struct Outcome {
    int exitCode = -1;
    std::string failure;                   // why the run itself did not complete
    std::string transcript;                // every page, form feeds between
    std::string screen;                    // the transcript's last page
    std::vector<uint16_t> cells;           // final 80x25 cells, when the run can see them
    int videoMode = -1;                    // the BIOS video mode at the end, when the run can see it
    std::string standardOutput;            // what went to DOS handle 1
    std::string standardError;             // the host program's standard error
    bool callLog = false;                  // the run logs its BIOS disk calls, in diskCalls
    std::vector<DiskCall> diskCalls;
    std::vector<std::map<uint32_t, Sector>> disksAfter;    // non-zero sectors by LBA
    std::map<std::string, std::vector<uint8_t>> filesAfter;

    uint8_t Attribute(int column, int row) const { return uint8_t(cells.at(row * 80 + column) >> 8); }
    int Count(uint8_t function) const;
};

// Whether checks of the disk calls apply: the runs that play the BIOS log
// every call, so an empty log there is a run that made none (or lost them).
inline bool SeesDiskCalls(const Outcome& outcome) { return outcome.callLog; }

// A scratch folder holding the disk images and the current directory of a
// run, in $TMPDIR (or /tmp).
class Workspace {
public:
    explicit Workspace(const Scenario& scenario);
    ~Workspace();
    std::string DiskPath(size_t n) const;
    const std::string& Directory() const { return directory_; }
    void Collect(const Scenario& scenario, Outcome& outcome) const;
    std::map<std::string, std::vector<uint8_t>> Files() const;   // the current directory's regular files

private:
    std::string root_, directory_;
};

// The last page of a transcript: the final screen with the rows that
// scrolled off it since the last clear.
std::string LastPage(const std::string& transcript);

// The three runs.
// In-process, body runs in place of the dialogue (it should end the program).
Outcome RunInProcess(const Scenario& scenario, void (*body)() = nullptr);
// wrapper: words before the program's path (a tracer, for example).
Outcome RunHostBinary(const Scenario& scenario, const std::vector<std::string>& wrapper = {});
Outcome RunDosProgram(const Scenario& scenario);
