#include "disk/host_command.h"
#include "support/disk_image.h"
#include "support/host_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

HostCommand::HostCommand()
{
    char pattern[] = "/tmp/tessark-host-command-XXXXXX";
    if (mkdtemp(pattern))
        folder_ = pattern;
    EXPECT_FALSE(folder_.empty());
}

HostCommand::~HostCommand() { std::filesystem::remove_all(folder_); }

int HostCommand::Shell(const std::string& command) const
{
    int status = std::system(("cd '" + folder_ + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
HostCommandResult AsResult(const HostResult& ran) { return {ran.exitCode, ran.out, ran.err}; }

// The words through the shell, as a user types them.
std::vector<std::string> ThroughShell(const std::string& line) { return {"sh", "-c", line}; }
}  // namespace

HostCommandResult HostCommand::Run(const std::string& words, const std::string& keys) const
{
    return AsResult(RunHostProgram(ThroughShell(std::string(TessarkPath()) + " " + words), folder_, keys, HostStreams::Keys::File));
}

HostCommandResult HostCommand::RunWithoutInput(const std::string& words) const
{
    // A run that never ends is ended, and its status (124) tells so.
    return AsResult(
        RunHostProgram(ThroughShell("timeout 120 " + std::string(TessarkPath()) + " " + words), folder_, "", HostStreams::Keys::None));
}

std::string HostCommand::WriteDisk(const std::string& name, const DiskSpec& disk) const
{
    std::string path = Path(name);
    WriteDiskImage(path, disk.geometry.Bytes(), disk.sectors);
    return path;
}

std::string HostCommand::Slurp(const std::string& path) { return ReadText(path); }

bool HostCommand::HasQemuImg() { return HasProgram("qemu-img"); }

bool HostCommand::HasProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool HostCommand::HasStrace() { return StraceInstalled(); }

std::string HostCommand::OpenModes(const std::string& words, const std::string& keys, const std::string& file) const
{
    std::string trace = Path(".trace");
    RunHostProgram(ThroughShell("strace -f -qq -e trace=open,openat -o " + trace + " " + TessarkPath() + " " + words), folder_, keys,
                   HostStreams::Keys::File);
    std::istringstream lines(Slurp(trace));
    std::filesystem::remove(trace);
    std::string line, modes;
    while (std::getline(lines, line)) {
        if (line.find("\"" + file + "\"") == std::string::npos || line.find("= -1 ") != std::string::npos)
            continue;
        for (const char* mode : {"O_RDONLY", "O_RDWR", "O_WRONLY"})
            if (line.find(mode) != std::string::npos)
                modes += std::string(modes.empty() ? "" : " ") + mode;
    }
    return modes;
}
