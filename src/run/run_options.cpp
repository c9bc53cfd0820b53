// Reads the command line left to right into RunOptions. A help word or a
// faulty argument ends the run below the title box, with exit code 0.
#include "run/run_options.h"
#include "console/console.h"
#include "console/text_helpers.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "platform/platform.h"

static bool StartsWith(const Text& text, const char* prefix)
{
    uint8_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.length || text.chars[i] != prefix[i])
            return false;
    return true;
}

// -HD:n: the fifth character minus "0" is the disk, with no range test;
// it must answer the BIOS's test-drive-ready.
static void ReadHardDiskArgument(const Text& argument)
{
    if (argument.length != 5) {
        Write("\r\n\r\n Missing argument in -HD:n !");
        LineEnd();
        ShowUsage();
        ProgramExit(0);
    }
    RunOptions.hardDisk = static_cast<uint8_t>(argument.chars[4] - '0');
    if (DiskReady(RunOptions.hardDisk)) {
        RunOptions.diskOverride = true;
        return;
    }
    Write("\r\n\r\n Hard disk ");
    WriteNumber(RunOptions.hardDisk);
    Write(" not found !  Aborted.\r\n");
    LineEnd();
    ProgramExit(0);
}

void ReadRunOptions()
{
    uint8_t count = ArgumentCount();
    for (uint8_t n = 0; n < count; ++n) {
        Text argument;
        argument.length = ArgumentText(n, argument.chars);
        UpperCaseGerman(argument);
        if (argument.length > 0 && argument.chars[0] == '/')
            argument.chars[0] = '-';

        if (TextEquals(argument, "HELP") || TextEquals(argument, "-?") || TextEquals(argument, "-H") ||
            TextEquals(argument, "?")) {
            ShowUsage();
            ProgramExit(0);
        } else if (TextEquals(argument, "-N")) {
            RunOptions.backupEnabled = false;
        } else if (TextEquals(argument, "-P")) {
            // accepted for compatibility; it changes nothing
        } else if (TextEquals(argument, "-NORESET")) {
            RunOptions.noReset = true;
        } else if (TextEquals(argument, "-R")) {
            RunOptions.restoreMode = true;
        } else if (StartsWith(argument, "-HD:")) {
            ReadHardDiskArgument(argument);
        } else {
            LineEnd();
            Write("Unrecognised argument : ");
            Write(argument);
            LineEnd();
            LineEnd();
            ShowUsage();
            ProgramExit(0);
        }
    }
}

void ShowUsage()
{
    Write("\r\n\r\n Usage: TESSARK <-N> <-R> <-HD:n>");
    LineEnd();
    Write("        -N .. do not backup old boot sector");
    LineEnd();
    Write("        -R .. restore boot sector from BOOTSEC.ORI to original location");
    LineEnd();
    Write("        -HD:n..use hard disk No <n>, n=0..3 (default: 0)\r\n");
    LineEnd();
    Write("        -NORESET .. do not reset disk before reading/writing");
    LineEnd();
}
