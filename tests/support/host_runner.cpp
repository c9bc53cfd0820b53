// The host run: build/tessark with the scenario's disks as --disk images,
// its keys piped to standard input and its transcript read from standard
// output.
#include "support/scenario.h"
#include "support/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>

#ifndef TESSARK_HOST_BINARY
#error "the tests need the path of build/tessark"
#endif

namespace {
// Writes all of bytes to fd, then closes it; the program may stop reading.
void Feed(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            break;
        done += size_t(put);
    }
    close(fd);
}

// tessark stops at once without --disk, unless a help word asks only for
// the usage text.
bool HelpWordGiven(const Scenario& scenario)
{
    for (std::string word : scenario.arguments) {
        for (char& c : word)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (word == "HELP" || word == "-?" || word == "/?" || word == "-H" || word == "/H" || word == "?")
            return true;
    }
    return false;
}

// A scenario without hard disks whose in-process run never calls hard disk
// 0 runs the same with a blank disk there that the program never touches;
// one that does cannot be staged on the host (its table leaves it out).
bool NeverCallsDiskZero(const Scenario& scenario)
{
    Outcome inProcess = RunInProcess(scenario);
    return inProcess.failure.empty() && inProcess.callLog &&
           std::none_of(inProcess.diskCalls.begin(), inProcess.diskCalls.end(),
                        [](const DiskCall& call) { return call.drive == 0x80; });
}

constexpr off_t BlankDiskBytes = 1 << 20;
}  // namespace

Outcome RunHostBinary(const Scenario& scenario, const std::vector<std::string>& wrapper)
{
    Outcome outcome;
    // The host program's disks and files are real ones: a fault staged for
    // the other runs would pass here unseen.
    const FileFaults& files = scenario.fileFaults;
    for (const DiskSpec& disk : scenario.disks)
        if (!disk.faults.empty()) {
            outcome.failure = "this scenario's disk faults cannot be staged for the host program";
            return outcome;
        }
    if (files.createError || files.spaceLeft || !files.callErrors.empty() || files.freeSpace ||
        files.criticalAllowed != AllowAll) {
        outcome.failure = "this scenario's file faults cannot be staged for the host program";
        return outcome;
    }
    bool blankDisk = scenario.disks.empty() && !HelpWordGiven(scenario);
    if (blankDisk && !NeverCallsDiskZero(scenario)) {
        outcome.failure = "a case without hard disks that calls hard disk 0 cannot run on the host "
                          "(tessark stops without --disk): leave HostBinary out of its runs";
        return outcome;
    }
    Workspace workspace(scenario);
    if (blankDisk) {
        int fd = open(workspace.DiskPath(0).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        bool made = fd >= 0 && ftruncate(fd, BlankDiskBytes) == 0;
        if (fd >= 0)
            close(fd);
        if (!made) {
            outcome.failure = "cannot make the blank disk";
            return outcome;
        }
    }
    std::string input;
    for (const KeyEvent& key : scenario.keys) {
        if (key.ctrlBreak || key.when != KeyEvent::When::OnWait || key.code > 0xFF) {
            outcome.failure = "this scenario's keys cannot be piped to the host program";
            return outcome;
        }
        input += char(key.code);
    }
    std::vector<std::string> words = wrapper;
    words.push_back(TESSARK_HOST_BINARY);
    for (size_t n = 0; n < scenario.disks.size(); ++n) {
        const DiskGeometry& g = scenario.disks[n].geometry;
        words.insert(words.end(), {"--disk", workspace.DiskPath(n)});
        if (scenario.hostGeometryGiven)
            words.insert(words.end(), {"--geometry", std::to_string(g.heads) + "/" + std::to_string(g.sectorsPerTrack)});
    }
    if (blankDisk)
        words.insert(words.end(), {"--disk", workspace.DiskPath(0)});
    words.push_back("--");
    words.insert(words.end(), scenario.arguments.begin(), scenario.arguments.end());

    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        outcome.failure = "no pipes";
        return outcome;
    }
    // Standard error to a file, read once the program has ended: it is
    // written at the end, after the transcript.
    FILE* errors = std::tmpfile();
    if (!errors) {
        outcome.failure = "no file for standard error";
        return outcome;
    }
    std::signal(SIGPIPE, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(fileno(errors), STDERR_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(fileno(errors));
        if (chdir(workspace.Directory().c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        alarm(120);   // ends a run that hangs; a loaded machine can take long over one that ends
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    Feed(in[1], input);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::rewind(errors);
    while (size_t n = std::fread(buffer, 1, sizeof buffer, errors))
        outcome.standardError.append(buffer, n);
    std::fclose(errors);
    std::fputs(outcome.standardError.c_str(), stderr);   // still in the test's log
    if (WIFSIGNALED(status)) {
        outcome.failure = "tessark died of signal " + std::to_string(WTERMSIG(status));
        workspace.Collect(scenario, outcome);   // what a killed run left behind
        return outcome;
    }
    outcome.exitCode = WEXITSTATUS(status);
    // A run-time error report follows the transcript on standard output.
    size_t report = text.rfind("Runtime error ");
    if (report != std::string::npos && (report == 0 || text[report - 1] == '\n')) {
        outcome.standardOutput = text.substr(report);
        text.erase(report);
    }
    outcome.transcript = text;
    outcome.screen = LastPage(text);
    workspace.Collect(scenario, outcome);
    if (blankDisk) {
        struct stat status;
        std::vector<uint8_t> bytes = ReadWholeFile(workspace.DiskPath(0));
        if (stat(workspace.DiskPath(0).c_str(), &status) != 0 || status.st_size != BlankDiskBytes ||
            std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }))
            outcome.failure = "the run changed the blank disk it was given";
    }
    return outcome;
}
