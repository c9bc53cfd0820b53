#include "disk/host_command.h"
#include "support/disk_image.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

#ifndef TESSARK_HOST_BINARY
#error "the tests need the path of build/tessark"
#endif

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

HostCommandResult HostCommand::Run(const std::string& words, const std::string& keys) const
{
    std::string in = Path(".keys"), out = Path(".out"), err = Path(".err");
    std::ofstream(in) << keys;
    HostCommandResult result;
    result.exitCode = Shell(std::string(TESSARK_HOST_BINARY) + " " + words + " <" + in + " >" + out + " 2>" + err);
    result.out = Slurp(out);
    result.err = Slurp(err);
    std::filesystem::remove(in), std::filesystem::remove(out), std::filesystem::remove(err);
    return result;
}

HostCommandResult HostCommand::RunWithoutInput(const std::string& words) const
{
    std::string out = Path(".out"), err = Path(".err");
    HostCommandResult result;
    // A run that never ends is ended, and its status (124) tells so.
    result.exitCode = Shell("timeout 120 " + std::string(TESSARK_HOST_BINARY) + " " + words + " </dev/null >" + out +
                            " 2>" + err);
    result.out = Slurp(out);
    result.err = Slurp(err);
    std::filesystem::remove(out), std::filesystem::remove(err);
    return result;
}

std::string HostCommand::WriteDisk(const std::string& name, const DiskSpec& disk) const
{
    std::string path = Path(name);
    WriteDiskImage(path, disk.geometry.Bytes(), disk.sectors);
    return path;
}

std::string HostCommand::Slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool HostCommand::HasQemuImg() { return std::system("command -v qemu-img >/dev/null 2>&1") == 0; }

bool HostCommand::HasStrace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

std::string HostCommand::OpenModes(const std::string& words, const std::string& keys, const std::string& file) const
{
    std::string in = Path(".keys"), trace = Path(".trace");
    std::ofstream(in) << keys;
    Shell("strace -f -qq -e trace=open,openat -o " + trace + " " + TESSARK_HOST_BINARY + " " + words + " <" + in +
          " >/dev/null 2>&1");
    std::istringstream lines(Slurp(trace));
    std::filesystem::remove(in), std::filesystem::remove(trace);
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
