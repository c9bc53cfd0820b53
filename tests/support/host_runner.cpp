// The host run: build/tessark with the scenario's disks as --disk images,
// its keys piped to standard input and its transcript read from standard
// output.
#include "support/scenario.h"
#include "support/disk_image.h"
#include "support/host_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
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
    words.push_back(TessarkPath());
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

    // The transcript goes beside the run's folder: every file in it is one
    // the run left.
    HostStreams streams;
    streams.out = workspace.Directory() + "/../transcript";
    streams.err = workspace.Directory() + "/../errors";   // written at the end, after the transcript
    HostChild child = StartHostChild(words, workspace.Directory(), streams);
    if (child.pid < 0) {
        outcome.failure = "cannot start tessark";
        return outcome;
    }
    child.Type(input);
    int code = child.Wait();
    std::string text = ReadText(streams.out);
    outcome.standardError = ReadText(streams.err);
    std::fputs(outcome.standardError.c_str(), stderr);   // still in the test's log
    if (child.signal) {
        outcome.failure = "tessark died of signal " + std::to_string(child.signal);
        workspace.Collect(scenario, outcome);   // what a killed run left behind
        return outcome;
    }
    outcome.exitCode = code;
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
