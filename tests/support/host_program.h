// Starting build/tessark (or a program wrapped around it, or any other
// program a test runs beside it) as a user starts it: in a folder of its
// own, its keys on standard input, its two outputs in files, its exit code.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The path of build/tessark.
const char* TessarkPath();

// How the program's standard streams are set up.
struct HostStreams {
    enum class Keys { Pipe, File, None };   // a pipe the test writes, a file holding them, /dev/null
    Keys keys = Keys::Pipe;
    std::string keysFile;                   // Keys::File: the file; its contents are the caller's
    std::string out, err;                   // files for standard output and error ("": the test's own)
    int closed = -1;                        // a standard stream it starts without, or -1
    unsigned seconds = 120;                 // ended by SIGALRM after that: a run that hangs
};

// A started program: its process id and the write end of its standard
// input (Keys::Pipe), or -1.
struct HostChild {
    pid_t pid = -1;
    int keys = -1;
    int signal = 0;   // after Wait: the signal that ended it, or 0

    HostChild() = default;
    HostChild(HostChild&& other) noexcept : pid(other.pid), keys(other.keys) { other.pid = -1, other.keys = -1; }
    HostChild(const HostChild&) = delete;
    HostChild& operator=(const HostChild&) = delete;
    ~HostChild();   // ends it if it still runs (a test that failed half-way)

    // Writes all of bytes to its standard input; false when it stopped reading.
    bool Type(const std::string& bytes) const;
    // Closes its standard input and waits for its end: the exit status, or
    // 128 + the signal that ended it, as a shell reports it.
    int Wait();
};

// Starts words[0] (looked up on PATH) with the rest as its arguments, in
// `folder`. LeakSanitizer cannot run under ptrace: a run under strace goes
// without it.
HostChild StartHostChild(const std::vector<std::string>& words, const std::string& folder,
                         const HostStreams& streams = {});

// The exit status as HostChild::Wait gives it, and both outputs.
struct HostResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs words to their end with these keys; the outputs go through files in
// `folder` and are read back.
HostResult RunHostProgram(const std::vector<std::string>& words, const std::string& folder, const std::string& keys,
                          HostStreams::Keys how = HostStreams::Keys::Pipe);

// A whole file as text ("" when there is none).
std::string ReadText(const std::string& path);

// Whether strace can be run here; the tests that watch system calls or
// inject errors into them skip without it, saying what they cannot see.
bool StraceInstalled();
#define SKIP_WITHOUT_STRACE(cannot)                                                          \
    do {                                                                                     \
        if (!StraceInstalled())                                                              \
            GTEST_SKIP() << "strace is missing (Debian: strace): " << (cannot);              \
    } while (false)
