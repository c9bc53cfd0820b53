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
#include "platform/host/cli/answers.h"
#include "platform/host/cli/check.h"
#include "platform/host/cli/json_report.h"
#include "platform/host/cli/list.h"
#include "platform/host/cli/options.h"
#include "platform/host/cli/script_outcome.h"
#include "platform/host/cli/standard_streams.h"
#include "platform/host/exit/host_exit.h"
#include "platform/host/program/program.h"
#include "platform/host/terminal/key_buffer.h"
#include "platform/host/terminal/page.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"

namespace {
bool PrintTranscript = false;   // plain transcript on standard output at the end

// The end of every run that does not return from main, before the refusal
// and the exit status: terminal restored, transcript and standard output
// printed, and with --yes the outcome told; the exit status `code` becomes
// the one it gives back.
int EndOfRun(int code)
{
    ScriptEnding ending = ScriptEndingOf(code);
    bool wasTerminal = TerminalActive();
    TerminalStop();
    CloseHostDisks();
    const PageState& page = Page();
    if (PrintTranscript && ending.showTranscript) {
        std::fputs(page.screen.Transcript(page.encoding).c_str(), stdout);
    } else if (wasTerminal) {
        // The alternate screen is gone with ncurses: leave the last page behind.
        std::string last = page.screen.Text(page.encoding);
        while (last.size() > 1 && last[last.size() - 2] == '\n')
            last.pop_back();
        std::fputs(last.c_str(), stdout);
    }
    std::fputs(Program().standardOutput.c_str(), stdout);
    std::fputs(ending.outLine.c_str(), stdout);
    ShowDryRun(stdout);
    std::fflush(stdout);
    if (!ShowHostDiskHint(stderr))
        std::fputs(ending.errLine.c_str(), stderr);
    return ending.code;
}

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
    HostExitThrough(EndOfRun);   // before anything can end the run
    if (!OpenClosedStandardStreams())
        return 1;
    Page().encoding = TakeLocale();
    HostOptions options;
    std::string problem;
    if (!ReadHostOptions(argc, argv, options, problem))
        return Fail(problem);
    if (options.help) {
        std::fputs(HostHelp().c_str(), stdout);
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
    for (const std::string& argument : options.arguments)
        Program().arguments.push_back(Cp437FromUtf8(argument.c_str()));
    HostFilesUseBackupPath(options.backupPath);

    // The runs that end by returning from here wait for their qemu-nbd too.
    std::atexit(CloseHostDisks);
    HandleSignals(!options.disks.showGeometry && !options.list && !options.check);
    if (!OpenHostDisks(options.disks, problem))
        return Fail(problem);
    if (options.disks.showGeometry) {
        options.json ? PrintGeometryJson(stdout) : ShowHostDisks(stdout);
        return 0;
    }
    if (options.list)
        return (options.json ? PrintListJson(stdout, problem) : ListHostPartitions(stdout, problem)) ? 0 : Fail(problem);
    if (options.check) {
        int code = 1;
        return CheckHostPartition(stdout, {options.answers.partition, options.json}, code, problem) ? code : Fail(problem);
    }
    if (options.dryRun)
        DryRunStart();

    // With --yes no key is read, from a terminal or otherwise; nothing is
    // drawn there either, and the transcript tells what happened.
    AnswerQuestionsWith(options.answers);
    ScriptOutcomeSetUp(options.answers.yes, options.quiet, AsksForUsage(options));
    KeySource keys = options.answers.yes  ? KeySource::Answers
                     : isatty(STDIN_FILENO) ? KeySource::Terminal
                                            : KeySource::Script;
    Keyboard().source = keys;
    PrintTranscript = !isatty(STDOUT_FILENO) || keys != KeySource::Terminal;
    if (keys == KeySource::Terminal && !TerminalStart(problem))
        return Fail(problem);
    RunProgram();
}
