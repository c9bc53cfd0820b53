// The in-process run: the core on a scripted PC. Each run is a child
// process, so every run starts from the program's own start values, and its
// end (ProgramExit) hands the screen, the exit code and the disk calls back.
#include "support/scripted_pc.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/host/terminal/cp437.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/terminal/text_screen.h"
#include "platform/platform.h"
#include "support/bios_disk_service.h"

namespace {
struct ScriptedPc {
    const Scenario* scenario = nullptr;
    TextScreen screen;
    std::deque<uint16_t> ring;
    size_t nextKey = 0;
    bool breakMark = false;   // what the program's int 1Bh handler sets
    bool biosBreakFlag = false;   // 0040:0071 bit 7
    bool keysEnded = false;   // the scenario's keys have all been taken
    std::vector<int> disks;
    BiosDisks hardDisks;
    std::vector<DiskCall> calls;
    std::vector<std::string> arguments;
    std::string standardOutput;
    StagedFiles files;
    std::vector<std::string> screenAtWrite;
    int exitCode = -1;
    std::string failure;
    std::jmp_buf end;
};
ScriptedPc Pc;

void WriteBlob(std::ofstream& out, const std::string& bytes)
{
    uint32_t size = uint32_t(bytes.size());
    out.write(reinterpret_cast<const char*>(&size), 4);
    out.write(bytes.data(), size);
}

std::string ReadBlob(std::ifstream& in)
{
    uint32_t size = 0;
    in.read(reinterpret_cast<char*>(&size), 4);
    std::string bytes(size, '\0');
    in.read(bytes.data(), size);
    return bytes;
}

// The end of the run: back to RunOnScriptedPc. Nothing on the way out has
// a destructor to run (the core has none, the platform calls leave none).
[[noreturn]] void Finish(int code)
{
    Pc.exitCode = code;
    std::longjmp(Pc.end, 1);
}

// Puts the next scripted key, and those typed together with it, in the
// buffer. Ctrl-Break as a PC BIOS handles it: the buffer emptied, a 0000h
// key stored, the break flag set, then int 1Bh, whose handler sets the mark.
void DeliverNextKeys()
{
    const std::vector<KeyEvent>& keys = Pc.scenario->keys;
    do {
        const KeyEvent& key = keys[Pc.nextKey++];
        if (key.ctrlBreak) {
            Pc.ring.clear();
            Pc.ring.push_back(0x0000);
            Pc.biosBreakFlag = true;
            Pc.breakMark = true;
        } else if (Pc.ring.size() < 15) {
            Pc.ring.push_back(key.code);
        }
    } while (Pc.nextKey < keys.size() && keys[Pc.nextKey].when == KeyEvent::When::Together);
}

// After each piece of output: a key waiting for a text arrives when it shows.
void Watch()
{
    const std::vector<KeyEvent>& keys = Pc.scenario->keys;
    if (Pc.nextKey < keys.size() && keys[Pc.nextKey].when == KeyEvent::When::AtText &&
        Pc.screen.Text().find(keys[Pc.nextKey].text) != std::string::npos)
        DeliverNextKeys();
}

// One call of the BIOS disk service; a transfer moves the sector between
// buffer and the disk.
DiskAnswer Serve(uint8_t function, uint8_t drive, ChsBytes address = {}, uint8_t* buffer = nullptr)
{
    DiskRegisters in{function, uint8_t(function == 0x02 || function == 0x03 ? 1 : 0), address.cylinder,
                     address.sector, address.head, drive};
    DiskAnswer answer = ServeInt13(in, Pc.hardDisks, buffer);
    Pc.calls.push_back(answer.call);
    return answer;
}

bool Transfer(uint8_t function, uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector,
              uint8_t* buffer)
{
    DiskAnswer answer = Serve(function, drive, {head, sector, cylinder}, buffer);
    if (function == 3)
        Pc.screenAtWrite.push_back(Pc.screen.Text());
    return !answer.carry;
}

uint16_t InjectedError(const char* call) { return Pc.files.Error(call); }
}  // namespace

// ---- the platform ----------------------------------------------------------
uint8_t VideoMode() { return Pc.screen.mode; }
void VideoSetMode(uint8_t mode) { Pc.screen.mode = mode; }
void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute)
{
    Pc.screen.Put(column, row, character, attribute);
}
void VideoScrollUp(uint8_t attribute) { Pc.screen.ScrollUp(attribute); }
void VideoClear(uint8_t attribute) { Pc.screen.Clear(attribute); }
void VideoCursor(uint8_t& column, uint8_t& row)
{
    column = uint8_t(Pc.screen.cursorColumn);
    row = uint8_t(Pc.screen.cursorRow);
}
void VideoSetCursor(uint8_t column, uint8_t row)
{
    Pc.screen.cursorColumn = column;
    Pc.screen.cursorRow = row;
    Watch();
}
void VideoSetBlink(bool blinking) { Pc.screen.blinking = blinking; }
void VideoBell() {}

bool KeyboardHasKey()
{
    if (Pc.ring.empty()) {
        const std::vector<KeyEvent>& keys = Pc.scenario->keys;
        if (Pc.nextKey >= keys.size()) {
            Pc.keysEnded = true;   // as on the host, the console ends the run as on a break
            return false;
        }
        if (keys[Pc.nextKey].when == KeyEvent::When::AtText) {
            Pc.failure = "the program waits for a key, but the screen never showed \"" +
                         keys[Pc.nextKey].text + "\"";
            Finish(-1);
        }
        DeliverNextKeys();
    }
    return !Pc.ring.empty();
}

uint16_t KeyboardReadKey()
{
    while (!KeyboardHasKey()) {
    }
    uint16_t key = Pc.ring.front();
    Pc.ring.pop_front();
    return key;
}

void KeyboardDiscard() { Pc.ring.clear(); }

bool KeyboardInputEnded() { return Pc.keysEnded; }
void QuestionAsked(DialogueQuestion) {}

// As TESSARK.COM does: the break it takes, it takes whole.
bool BreakTakePending()
{
    bool pending = Pc.breakMark;
    Pc.breakMark = false;
    if (pending)
        Pc.biosBreakFlag = false;
    return pending;
}

void DiskReset(uint8_t drive) { Serve(0x00, drive); }

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    return Transfer(0x02, drive, head, cylinder, sector, buffer);
}

bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    return Transfer(0x03, drive, head, cylinder, sector, const_cast<uint8_t*>(buffer));
}

// The scripted PC's CHS is its BIOS's own, as on DOS.
void DiskCheckPartitionStart(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) {}

bool DiskTestReady(uint8_t drive)
{
    return !Serve(0x10, drive).carry;
}

// AH=08h as the BIOS answers it: DH the last head, CL the sectors per track.
bool DiskParameters(uint8_t drive, uint16_t& heads, uint8_t& sectorsPerTrack, const char*& source)
{
    DiskAnswer answer = Serve(0x08, drive);
    if (answer.carry)
        return false;
    heads = uint16_t((answer.dx >> 8) + 1);
    sectorsPerTrack = uint8_t(answer.cx & ChsSectorMask);
    source = nullptr;
    return true;
}

// DOS opens no directory, nor a device by a file's name: access denied.
// Its answer to whatever the workspace holds that is not a regular file.
static uint16_t AsDos(uint16_t error) { return error == FileNotRegular ? 5 : error; }

uint16_t FileOpenExisting(const char* name)
{
    if (uint16_t error = InjectedError("open"))
        return error;
    return AsDos(HostFileOpenExisting(name));
}

uint16_t FileOpenForReading(const char* name)
{
    if (uint16_t error = InjectedError("open"))
        return error;
    return AsDos(HostFileOpenForReading(name));
}

uint16_t FileCreateNew(const char* name)
{
    if (uint16_t error = Pc.files.CreateError())
        return error;
    return HostFileCreateNew(name);
}

// Without SHARE, DOS deletes or renames an open file and leaves its handle
// pointing at freed clusters; the program must close its file first.
static void NoFileOpen(const char* call)
{
    struct stat status;
    if (HostOpenFileStatus(status)) {
        Pc.failure = std::string("a ") + call + " while the program's file is open";
        Finish(-1);
    }
}

uint16_t FileDelete(const char* name)
{
    NoFileOpen("delete");
    if (uint16_t error = InjectedError("delete"))
        return error;
    return HostFileDelete(name);
}

// As DOS does it: `to` deleted (AH=41h; missing is no failure), then `from`
// renamed (AH=56h), which fails with 02h when `from` is missing and 05h
// when `to` is still there. A failing rename leaves only `from`.
uint16_t FileReplace(const char* from, const char* to)
{
    NoFileOpen("replace");
    uint16_t error = FileDelete(to);
    if (error != 0 && error != DosFileNotFound)
        return error;
    if (uint16_t injected = InjectedError("rename"))
        return injected;
    if (!HostFileNamed(from))
        return DosFileNotFound;
    if (HostFileNamed(to))
        return 5;
    return HostFileReplace(from, to);
}

void FileNameAsStored(char* name) { HostFileNameAsStored(name); }

uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    if (uint16_t error = InjectedError("read"))
        return error;
    return HostFileRead(buffer, count, done);
}

uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    if (uint16_t error = InjectedError("write"))
        return error;
    uint16_t error = HostFileWrite(buffer, Pc.files.Room(count), done);
    Pc.files.Stored(done);
    return error;
}

uint16_t FileSize(uint32_t& size)
{
    if (uint16_t error = InjectedError("size"))
        return error;
    return HostFileSize(size);
}

uint16_t FileClose()
{
    uint16_t error = HostFileClose();
    if (uint16_t injected = InjectedError("close"))
        return injected;
    return error;
}

void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    if (const auto* injected = Pc.files.FreeSpace()) {
        sectorsPerCluster = (*injected)[0];
        freeClusters = (*injected)[1];
        bytesPerSector = (*injected)[2];
        return;
    }
    HostDriveFreeSpace(drive, sectorsPerCluster, freeClusters, bytesPerSector);
}

uint8_t ArgumentCount() { return uint8_t(Pc.arguments.size()); }

uint8_t ArgumentText(uint8_t n, char* text)
{
    const std::string& argument = Pc.arguments.at(n);
    size_t length = std::min<size_t>(argument.size(), 255);
    std::memcpy(text, argument.data(), length);
    return uint8_t(length);
}

void StandardOutputWrite(const char* text, uint8_t length) { Pc.standardOutput.append(text, length); }
uint16_t CodeSegment() { return 0; }
// A DOS kernel that reads the break flag after the program would handle a
// break that the program left behind a second time. A script that has run
// out ends the run as no PC keyboard can (the console takes it for a
// break at once, output or not), so a break still pending then is the
// script's, not the program's.
void ProgramExit(uint8_t code)
{
    if (Pc.keysEnded)
        Finish(code);
    if (Pc.biosBreakFlag)
        Pc.failure = "the break was left for DOS: the BIOS break flag (0040:0071 bit 7) is still set";
    else if (std::find(Pc.ring.begin(), Pc.ring.end(), 0x0000) != Pc.ring.end())
        Pc.failure = "the break was left for DOS: a 0000h key is still in the keyboard buffer";
    Finish(code);
}

// ---- the run ---------------------------------------------------------------
void RunOnScriptedPc(const Scenario& scenario, const Workspace& workspace, void (*body)(),
                     Outcome& outcome, ScriptedRun* seen)
{
    Pc.scenario = &scenario;
    Pc.screen.mode = scenario.videoMode;
    for (size_t n = 0; n < scenario.disks.size(); ++n) {
        Pc.disks.push_back(open(workspace.DiskPath(n).c_str(), O_RDWR));
        Pc.hardDisks.Add(uint8_t(0x80 + n), scenario.disks[n].geometry, scenario.disks[n].faults, Pc.disks.back());
    }
    Pc.files = StagedFiles(scenario.fileFaults);
    for (const std::string& argument : scenario.arguments)
        Pc.arguments.push_back(Cp437FromUtf8(argument));
    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (!(scenario.fileFaults.criticalAllowed & AllowFail)) {
        Pc.failure = "a critical error that DOS allows no Fail for meets TESSARK.COM's int 24h handler, "
                     "which the scripted PC does not have: stage it for the DOS program only";
    } else if (home < 0 || chdir(workspace.Directory().c_str()) != 0) {
        Pc.failure = "cannot enter the scratch folder";
    } else if (setjmp(Pc.end) == 0) {
        if (body) {
            body();
            ProgramExit(0);
        }
        RunProgram();
    }
    // As DOS does at the program's end: its open file is closed.
    struct stat openFile;
    if (HostOpenFileStatus(openFile))
        HostFileClose();
    if (home >= 0 && fchdir(home) != 0)
        Pc.failure += " (and the folder the run started in is gone)";
    if (home >= 0)
        close(home);
    for (int fd : Pc.disks)
        close(fd);

    outcome.exitCode = Pc.exitCode;
    outcome.failure = Pc.failure;
    outcome.cells.clear();
    for (int r = 0; r < TextScreen::Rows; ++r)
        for (int c = 0; c < TextScreen::Columns; ++c)
            outcome.cells.push_back(uint16_t(Pc.screen.Character(c, r) | Pc.screen.Attribute(c, r) << 8));
    outcome.transcript = Pc.screen.Transcript();
    outcome.screen = LastPage(outcome.transcript);
    outcome.standardOutput = Pc.standardOutput;
    outcome.callLog = true;
    outcome.diskCalls = Pc.calls;
    outcome.videoMode = Pc.screen.mode;
    if (seen)
        seen->screenAtWrite = Pc.screenAtWrite;
    Pc = ScriptedPc{};
}

Outcome RunInProcess(const Scenario& scenario, void (*body)())
{
    Workspace workspace(scenario);
    Outcome outcome;
    std::string resultPath = workspace.Directory() + "/../result";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(120);   // ends a run that hangs; a loaded machine can take long over one that ends
        RunOnScriptedPc(scenario, workspace, body, outcome);
        std::ofstream out(resultPath, std::ios::binary);
        WriteBlob(out, std::to_string(outcome.exitCode));
        WriteBlob(out, outcome.failure);
        WriteBlob(out, std::string(reinterpret_cast<const char*>(outcome.cells.data()),
                                   outcome.cells.size() * sizeof(uint16_t)));
        WriteBlob(out, outcome.transcript);
        WriteBlob(out, outcome.standardOutput);
        WriteBlob(out, std::string(reinterpret_cast<const char*>(outcome.diskCalls.data()),
                                   outcome.diskCalls.size() * sizeof(DiskCall)));
        WriteBlob(out, std::to_string(outcome.videoMode));
        out.close();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(resultPath, std::ios::binary);
    if (!in) {
        outcome.failure = WIFSIGNALED(status) ? "the run died of signal " + std::to_string(WTERMSIG(status))
                                              : "the run left no result";
        return outcome;
    }
    outcome.exitCode = std::stoi(ReadBlob(in));
    outcome.failure = ReadBlob(in);
    std::string cells = ReadBlob(in);
    outcome.cells.resize(cells.size() / sizeof(uint16_t));
    if (!cells.empty())
        std::memcpy(outcome.cells.data(), cells.data(), cells.size());
    outcome.transcript = ReadBlob(in);
    outcome.screen = LastPage(outcome.transcript);
    outcome.standardOutput = ReadBlob(in);
    std::string calls = ReadBlob(in);
    outcome.callLog = true;
    outcome.diskCalls.resize(calls.size() / sizeof(DiskCall));
    if (!calls.empty())
        std::memcpy(outcome.diskCalls.data(), calls.data(), calls.size());
    outcome.videoMode = std::stoi(ReadBlob(in));
    in.close();
    std::remove(resultPath.c_str());
    workspace.Collect(scenario, outcome);
    return outcome;
}
