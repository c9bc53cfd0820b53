// The host run: build/tessark with the scenario's disks as --disk images,
// its keys piped to standard input and its transcript read from standard
// output.
#include "support/scenario.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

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
}  // namespace

Outcome RunHostBinary(const Scenario& scenario, const std::vector<std::string>& wrapper)
{
    Workspace workspace(scenario);
    Outcome outcome;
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
        words.insert(words.end(), {"--disk", workspace.DiskPath(n), "--geometry",
                                   std::to_string(g.heads) + "/" + std::to_string(g.sectorsPerTrack)});
    }
    words.push_back("--");
    words.insert(words.end(), scenario.arguments.begin(), scenario.arguments.end());

    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        outcome.failure = "no pipes";
        return outcome;
    }
    std::signal(SIGPIPE, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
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
    return outcome;
}
