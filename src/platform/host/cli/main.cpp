// The host program: reads its own options, sets up the terminal or the
// scripted mode, and runs the same dialogue as TESSARK.COM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "build_settings.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/files/dry_run.h"
#include "platform/host/disks/disks.h"
#include "platform/host/disks/qemu_export.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/cli/check.h"
#include "platform/host/cli/list.h"
#include "platform/host/cli/options.h"
#include "platform/host/session.h"
#include "platform/host/cli/standard_streams.h"
#include "platform/platform.h"

void HostExit(int code)
{
    HostSession& host = Host();
    bool wasTerminal = host.terminal;
    TerminalStop();
    host.terminal = false;
    CloseHostDisks();
    if (host.printTranscript) {
        std::fputs(host.screen.Transcript(host.encoding).c_str(), stdout);
    } else if (wasTerminal) {
        // The alternate screen is gone with ncurses: leave the last page behind.
        std::string last = host.screen.Text(host.encoding);
        while (last.size() > 1 && last[last.size() - 2] == '\n')
            last.pop_back();
        std::fputs(last.c_str(), stdout);
    }
    std::fputs(host.standardOutput.c_str(), stdout);
    ShowDryRun(stdout);
    std::fflush(stdout);
    ShowHostDiskHint(stderr);
    std::fputs(host.refusal.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

namespace {
// SIGTERM, SIGHUP and SIGQUIT end the run as they end any program, once
// its qemu-nbd have ended and the terminal is as it was; so does SIGINT
// where no dialogue takes it as Ctrl-Break.
void EndOnSignal(int signal)
{
    EndQemuExportsNow();
    TerminalStop();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void OnBreak(int)
{
    BreakRequested = 1;
    BreakKeys = BreakKeys + 1;
}

// In place before the first qemu-nbd starts.
void HandleSignals(bool dialogue)
{
    struct sigaction ending = {};
    ending.sa_handler = EndOnSignal;
    sigemptyset(&ending.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT})
        sigaddset(&ending.sa_mask, signal);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &ending, nullptr);
    if (!dialogue) {
        sigaction(SIGINT, &ending, nullptr);
        return;
    }
    struct sigaction breaks = {};
    breaks.sa_handler = OnBreak;
    breaks.sa_flags = SA_RESTART;
    sigemptyset(&breaks.sa_mask);
    sigaction(SIGINT, &breaks, nullptr);
}
}  // namespace

static int Fail(const std::string& message)
{
    std::fprintf(stderr, "tessark: %s\n", message.c_str());
    return 1;
}

int main(int argc, char** argv)
{
    if (!OpenClosedStandardStreams())
        return 1;
    Host().encoding = TakeLocale();
    HostOptions options;
    std::string problem;
    if (!ReadHostOptions(argc, argv, options, problem))
        return Fail(problem);
    if (options.help) {
        std::fputs(HostHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tessark " TESSARK_VERSION "\n");
        return 0;
    }
    if (options.disks.disks.empty() && !RunsWithoutDisk(options)) {
        std::fputs(MissingDiskUsage, stderr);
        return 1;
    }
    HostSession& host = Host();
    for (const std::string& argument : options.arguments)
        host.arguments.push_back(Cp437FromUtf8(argument.c_str()));
    HostFilesUseBackupPath(options.backupPath);

    // The runs that end by returning from here wait for their qemu-nbd too.
    std::atexit(CloseHostDisks);
    HandleSignals(!options.disks.showGeometry && !options.list && !options.check);
    if (!OpenHostDisks(options.disks, problem))
        return Fail(problem);
    if (options.disks.showGeometry) {
        ShowHostDisks(stdout);
        return 0;
    }
    if (options.list)
        return ListHostPartitions(stdout, problem) ? 0 : Fail(problem);
    if (options.check) {
        int code = 1;
        return CheckHostPartition(stdout, {options.answers.partition, options.json}, code, problem) ? code : Fail(problem);
    }
    Host().dryRun.active = options.dryRun;

    // With --yes no key is read, from a terminal or otherwise; nothing is
    // drawn there either, and the transcript tells what happened.
    host.answers = options.answers;
    host.scriptedKeys = !host.answers.yes && !isatty(STDIN_FILENO);
    host.printTranscript = !isatty(STDOUT_FILENO) || host.scriptedKeys || host.answers.yes;
    if (!host.scriptedKeys && !host.answers.yes) {
        if (!TerminalStart(problem))
            return Fail(problem);
        host.terminal = true;
    }
    RunProgram();
}
