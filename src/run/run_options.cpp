// Reads the command line left to right into RunOptions. A help word or a
// faulty argument ends the run below the title box, with exit code 0.
#include "run/run_options.h"
#include "console/console.h"
#include "console/pieces.h"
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

// -HD:n: the fifth character minus "0" is the disk, with no range test.
static uint8_t HardDiskNumber(const Text& argument)
{
    return static_cast<uint8_t>(argument.chars[4] - '0');
}

// The disk of -HD:n must answer the BIOS's test-drive-ready.
static void ReadHardDiskArgument(const Text& argument)
{
    if (argument.length != 5) {
        WritePieces(PIECE("\r\n\r\n Missing argument in -HD:n !") LINE_END);
        ShowUsage();
        ProgramExit(0);
    }
    RunOptions.hardDisk = HardDiskNumber(argument);
    if (DiskReady(RunOptions.hardDisk)) {
        RunOptions.diskOverride = true;
        return;
    }
    Write("\r\n\r\n Hard disk ");
    WriteNumber(RunOptions.hardDisk);
    WritePieces(PIECE(" not found !  Aborted.\r\n") LINE_END);
    ProgramExit(0);
}

// The option words, each ended by a NUL, in the order OptionWord numbers
// them: the four help words first.
static const char OptionWords[] = "HELP\0-?\0-H\0?\0-N\0-P\0-NORESET\0-R\0";
enum : uint8_t { HelpWords = 4, BackupOff = 4, Compatibility, NoReset, Restore };

static uint8_t OptionWord(const Text& argument)
{
    uint8_t number = 0;
    for (const char* word = OptionWords; *word; ++number) {
        if (TextEquals(argument, word))
            break;
        while (*word++) {
        }
    }
    return number;
}

// Any letter case, and / for -, as DOS programs take their switches.
static uint8_t OptionWordOf(Text& argument)
{
    UpperCaseGerman(argument);
    if (argument.length > 0 && argument.chars[0] == '/')
        argument.chars[0] = '-';
    return OptionWord(argument);
}

static Text ArgumentOf(const char* text, uint8_t length)
{
    Text argument;
    argument.length = length;
    for (uint8_t i = 0; i < length; ++i)
        argument.chars[i] = text[i];
    return argument;
}

bool IsHelpArgument(const char* text, uint8_t length)
{
    Text argument = ArgumentOf(text, length);
    return OptionWordOf(argument) < HelpWords;
}

bool IsHardDiskArgument(const char* text, uint8_t length, uint8_t& hardDisk)
{
    Text argument = ArgumentOf(text, length);
    OptionWordOf(argument);
    if (!StartsWith(argument, "-HD:") || argument.length != 5)
        return false;
    hardDisk = HardDiskNumber(argument);
    return true;
}

void ReadRunOptions()
{
    uint8_t count = ArgumentCount();
    for (uint8_t n = 0; n < count; ++n) {
        Text argument;
        argument.length = ArgumentText(n, argument.chars);
        uint8_t word = OptionWordOf(argument);
        if (word < HelpWords) {
            ShowUsage();
            ProgramExit(0);
        } else if (word == BackupOff) {
            RunOptions.backupEnabled = false;
        } else if (word == Compatibility) {
            // -P is accepted for compatibility; it changes nothing
        } else if (word == NoReset) {
            RunOptions.noReset = true;
        } else if (word == Restore) {
            RunOptions.restoreMode = true;
        } else if (StartsWith(argument, "-HD:")) {
            ReadHardDiskArgument(argument);
        } else {
            WritePieces(LINE_END PIECE("Unrecognised argument : "));
            Write(argument);
            WritePieces(LINE_END LINE_END);
            ShowUsage();
            ProgramExit(0);
        }
    }
}

void ShowUsage()
{
    WritePieces(PIECE("\r\n\r\n Usage: TESSARK <-N> <-R> <-HD:n>") LINE_END
                PIECE("        -N .. do not backup old boot sector") LINE_END
                PIECE("        -R .. restore boot sector from " BACKUP_FILE_NAME " to original location") LINE_END
                PIECE("        -HD:n..use hard disk No <n>, n=0..3 (default: 0)\r\n") LINE_END
                PIECE("        -NORESET .. do not reset disk before reading/writing") LINE_END);
}
