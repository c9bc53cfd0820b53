// The host program: reads its own options (they come first, before the
// dialogue's arguments), sets up the terminal or the scripted mode, and runs
// the same dialogue as TESSARK.COM.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include "build_settings.h"
#include "layout/backup_record.h"
#include "platform/host/cp437.h"
#include "platform/host/host_disks.h"
#include "platform/host/host_session.h"
#include "platform/host/host_standard_streams.h"
#include "platform/platform.h"

HostSession& Host()
{
    static HostSession session;
    return session;
}

void HostExit(int code)
{
    HostSession& host = Host();
    bool wasTerminal = host.terminal;
    TerminalStop();
    host.terminal = false;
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
    std::fflush(stdout);
    ShowHostDiskHint(stderr);
    std::fputs(host.refusal.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

static const char Usage[] =
    "Usage: tessark [HOST OPTIONS] [--] [-N] [-R] [-HD:n] [-NORESET] [-P] [HELP]\n"
    "\n"
    "Installs a FAT16 boot sector whose loader starts WINBOOT.SYS, or IO.SYS when\n"
    "the root directory holds no WINBOOT.SYS, keeping the partition's own BPB.\n"
    "The old sector is saved to " BACKUP_FILE_NAME " in the current directory first; -R\n"
    "writes it back. Nothing is written to a disk before the last confirmation.\n"
    "\n"
    "Host options (before the program's own arguments):\n"
    "  --disk PATH          hard disk 0, 1, ... in order: a raw disk image or a\n"
    "                       block device, read-only until the last Y; refused\n"
    "                       while in use (a running QEMU, another tessark, a\n"
    "                       loop device, a mounted file system or swap);\n"
    "                       without any, no hard disk answers\n"
    "  --geometry H/S       heads (1-255) and sectors per track (1-63) of the\n"
    "                       disk named last (default: worked out from its\n"
    "                       partition table, else the BIOS translation for its\n"
    "                       size); a CHS outside it or past the end fails\n"
    "  --show-geometry      print each disk's size, geometry and where the\n"
    "                       geometry came from, then exit\n"
    "  --force-write        write to an image file even though it has no write\n"
    "                       permission for anyone\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Program arguments (as TESSARK.COM takes them, any letter case, / or -):\n"
    "  -N        do not back up the old boot sector\n"
    "  -R        restore the boot sector from " BACKUP_FILE_NAME "\n"
    "  -HD:n     use hard disk n (default 0)\n"
    "  -NORESET  do not reset the disk system before each read and write\n"
    "  HELP, -?, -H, ?   the program's usage text\n"
    "\n"
    "Keys come from the terminal, or from standard input when it is not one (a\n"
    "line feed counts as Enter; the end of input acts as Ctrl-Break). When\n"
    "standard output is not a terminal, a plain transcript of every screen page\n"
    "is printed at the end.\n"
    "\n"
    "Exit status: 0 whenever the program ends by itself (installed, restored,\n"
    "refused or declined), 255 after Ctrl-Break or the end of scripted input,\n"
    "100-162 after a failing file operation on " BACKUP_FILE_NAME ", 1 for a problem with\n"
    "the host options, the disks or the terminal.\n";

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
    HostDiskOptions diskOptions;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("tessark " TESSARK_VERSION "\n");
            return 0;
        }
        std::string problem;
        int used = ReadHostDiskOption(diskOptions, argc - i, argv + i, problem);
        if (used < 0)
            return Fail(problem);
        if (used == 0)
            return Fail("unknown option " + option + " (see tessark --help)");
        i += used - 1;
    }
    HostSession& host = Host();
    for (; i < argc; ++i)
        host.arguments.push_back(Cp437FromUtf8(argv[i]));

    std::string problem;
    if (!OpenHostDisks(diskOptions, problem))
        return Fail(problem);
    if (diskOptions.showGeometry) {
        ShowHostDisks(stdout);
        return 0;
    }

    std::signal(SIGINT, [](int) {
        BreakRequested = 1;
        BreakKeys = BreakKeys + 1;
    });
    host.scriptedKeys = !isatty(STDIN_FILENO);
    host.printTranscript = !isatty(STDOUT_FILENO) || host.scriptedKeys;
    if (!host.scriptedKeys) {
        if (!TerminalStart(problem))
            return Fail(problem);
        host.terminal = true;
    }
    RunProgram();
}
