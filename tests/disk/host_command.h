// build/tessark run as a user runs it, in a scratch folder of its own: words
// through the shell, keys on standard input, both outputs and the exit code.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include "support/scenario.h"

struct HostCommandResult {
    int exitCode = -1;
    std::string out, err;
};

class HostCommand {
public:
    HostCommand();
    ~HostCommand();
    HostCommand(const HostCommand&) = delete;
    HostCommand& operator=(const HostCommand&) = delete;

    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // tessark with these words (shell syntax), run in the folder.
    HostCommandResult Run(const std::string& words, const std::string& keys = "") const;
    // The same with /dev/null for standard input: not one key; ended after
    // two minutes.
    HostCommandResult RunWithoutInput(const std::string& words) const;
    // Any command in the folder; its exit code.
    int Shell(const std::string& command) const;
    // A sparse image of that size holding the disk's sectors.
    std::string WriteDisk(const std::string& name, const DiskSpec& disk) const;

    // tessark run as Run runs it, under strace: the access mode of each
    // successful open of that file (O_RDONLY, O_RDWR, O_WRONLY), in order.
    std::string OpenModes(const std::string& words, const std::string& keys, const std::string& file) const;

    static std::string Slurp(const std::string& path);
    static bool HasQemuImg();
    static bool HasProgram(const std::string& name);   // on PATH
    static bool HasStrace();

private:
    std::string folder_;
};

// Sets an environment variable for the runs of one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// Skips a case that must see where the program waits: /proc/PID/syscall
// is readable only with the right to trace the program, which Yama's
// ptrace scope 2 and up give to root alone.
#define SKIP_UNLESS_CALLS_SEEN(pid)                                                                    \
    do {                                                                                             \
        if (HostCommand::Slurp("/proc/" + std::to_string(pid) + "/syscall").empty())                \
            GTEST_SKIP() << "/proc/" << (pid) << "/syscall cannot be read here (no right to trace " \
                         << "the program: Yama's ptrace scope): where it waits cannot be seen";     \
    } while (false)
