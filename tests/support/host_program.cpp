#include "support/host_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef TESSARK_HOST_BINARY
#error "the tests need the path of build/tessark"
#endif

const char* TessarkPath() { return TESSARK_HOST_BINARY; }

HostChild::~HostChild()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        Wait();
    }
    if (keys >= 0)
        close(keys);
}

bool HostChild::Type(const std::string& bytes) const
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(keys, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

int HostChild::Wait()
{
    if (keys >= 0)
        close(keys), keys = -1;
    if (pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {
// Puts the file on that stream; "" leaves the stream as it is.
bool Redirect(int stream, const std::string& path, int flags)
{
    if (path.empty())
        return true;
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0 || dup2(fd, stream) < 0)
        return false;
    close(fd);
    return true;
}
}  // namespace

HostChild StartHostChild(const std::vector<std::string>& words, const std::string& folder, const HostStreams& streams)
{
    // The program may stop reading its keys; the test goes on.
    std::signal(SIGPIPE, SIG_IGN);
    HostChild child;
    int in[2] = {-1, -1};
    if (streams.keys == HostStreams::Keys::Pipe && pipe2(in, O_CLOEXEC) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        bool ready = streams.keys == HostStreams::Keys::Pipe
                         ? dup2(in[0], 0) == 0
                         : Redirect(0, streams.keys == HostStreams::Keys::File ? streams.keysFile : "/dev/null", O_RDONLY);
        const int written = O_WRONLY | O_CREAT | O_TRUNC;
        if (!ready || !Redirect(1, streams.out, written) || !Redirect(2, streams.err, written))
            _exit(126);
        if (streams.closed >= 0)
            close(streams.closed);
        std::vector<char*> argv;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        if (words[0] == "strace")
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        alarm(streams.seconds);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (in[0] >= 0)
        close(in[0]);
    child.keys = in[1];
    return child;
}

HostResult RunHostProgram(const std::vector<std::string>& words, const std::string& folder, const std::string& keys,
                          HostStreams::Keys how)
{
    HostStreams streams;
    streams.keys = how;
    streams.keysFile = folder + "/.keys";
    streams.out = folder + "/.out";
    streams.err = folder + "/.err";
    if (how == HostStreams::Keys::File)
        std::ofstream(streams.keysFile, std::ios::binary) << keys;
    HostChild child = StartHostChild(words, folder, streams);
    if (how == HostStreams::Keys::Pipe)
        child.Type(keys);
    HostResult result;
    result.exitCode = child.Wait();
    result.out = ReadText(streams.out);
    result.err = ReadText(streams.err);
    std::filesystem::remove(streams.keysFile), std::filesystem::remove(streams.out), std::filesystem::remove(streams.err);
    return result;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool StraceInstalled() { return std::system("command -v strace >/dev/null 2>&1") == 0; }
