// Running the outside tools the tests use: mkfs.fat, mcopy, QEMU.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs a program to its end with its output going to the file `log` (or
// nowhere); returns its exit status, or -1 when it could not be started or
// did not exit normally.
int RunProgram(const std::vector<std::string>& argv, const std::string& log = "");

// Starts a program in the background with its output going to `log`;
// returns its process id, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& log);

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes, unless TESSARK_KEEP_BOOT_FILES is set in the environment.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& tag);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
