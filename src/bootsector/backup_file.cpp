// Saving and loading BOOTSEC.ORI. Checked conditions (space, an existing
// file, a failing create, a missing or short file) get the program's own
// messages; any other failing file call ends with the run-time error report.
#include "bootsector/backup_file.h"
#include "console/console.h"
#include "console/file_helpers.h"
#include "console/runtime_error.h"
#include "dialogue/abort_run.h"
#include "dialogue/run_state.h"
#include "platform/platform.h"

static constexpr uint8_t ShortRead = 100, ShortWrite = 101;
static constexpr uint16_t BackupSize = 514;

static void WriteOrFail(const uint8_t* bytes, uint16_t count)
{
    uint16_t done;
    if (uint16_t error = FileWrite(bytes, count, done))
        RuntimeError(static_cast<uint8_t>(error));
    if (done != count)
        RuntimeError(ShortWrite);
}

static void ReadOrFail(uint8_t* bytes, uint16_t count)
{
    uint16_t done;
    if (uint16_t error = FileRead(bytes, count, done))
        RuntimeError(static_cast<uint8_t>(error));
    if (done != count)
        RuntimeError(ShortRead);
}

static void CloseOrFail()
{
    if (uint16_t error = FileClose())
        RuntimeError(static_cast<uint8_t>(error));
}

[[noreturn]] static void RerunWithN(const char* message, const char* closing)
{
    SetColors(12, 0);
    Write(message);
    LineEnd();
    SetColors(7, 0);
    Write(closing);
    LineEnd();
    ProgramExit(0);
}

// The overwrite question; only N declines.
static void AskOverwrite()
{
    SetColors(12, 0);
    Write("  WARNING ! The file \"BOOTSEC.ORI\" already exists !");
    SetColors(15, 0);
    Write(" Overwrite ? (Y/n) -> ");
    FlushKeyboard();
    char key = AskKey();
    SetColors(10, 0);
    if (key == 'N')
        AbortRun("No", " Program aborted. Rerun with -N to override backup of old boot sector.");
    Write("Yes");
    LineEnd();
}

void SaveBackup()
{
    if (!RunOptions.backupEnabled) {
        SetColors(10, 0);
        Write("\r\n ■■■ Switch -N in effect, old boot sector will");
        SetColors(12, 0);
        Write(" NOT ");
        SetColors(10, 0);
        Write("be backup up !\r\n");
        LineEnd();
        return;
    }
    SetColors(10, 0);
    Write("\r\n ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...");
    LineEnd();

    if (FreeSpace(0) < 1024)
        RerunWithN("\r\n Not enough space to backup boot sector !\r\n",
                   " Program aborted. Rerun with -N to override backup of old boot sector.\r\n");
    if (FileExists(BackupFileName))
        AskOverwrite();
    if (FileCreate(BackupFileName) != 0)
        RerunWithN("\r\n Disk is write protected ! Cannot save boot sector !\r\n",
                   " Programm aborted. Rerun with -N to override backup of old boot sector.\r\n");

    WriteOrFail(BufferA, sizeof BufferA);
    WriteOrFail(&RunOptions.hardDisk, 1);
    WriteOrFail(&ChosenPartition, 1);
    CloseOrFail();   // on the host this also makes the file durable

    Write(" ■■■ Boot sector successfully saved. It can now be restored with -R.\r\n");
    LineEnd();
}

void LoadBackup()
{
    if (!FileExists(BackupFileName)) {
        SetColors(12, 0);
        AbortRun(" The boot sector backup file \"BOOTSEC.ORI\" was not found !", " Aborted.");
    }
    SetColors(14, 0);
    Write(" > ");
    SetColors(11, 0);
    Write(" Reading old boot sector from file \"BOOTSEC.ORI\" ...\r\n");
    LineEnd();

    if (uint16_t error = FileOpenExisting(BackupFileName))
        RuntimeError(static_cast<uint8_t>(error));
    uint32_t size;
    if (uint16_t error = FileSize(size))
        RuntimeError(static_cast<uint8_t>(error));
    if (size < BackupSize) {
        SetColors(12, 0);
        Write(" The boot sector backup file \"BOOTSEC.ORI\" has an incorrect size !\r\n");
        LineEnd();
        Write("  Current size: ");
        WriteNumber(size);
        Write(" bytes  -- expected: 514 bytes");
        LineEnd();
        SetColors(7, 0);
        Write(" Aborted.");
        LineEnd();
        CloseOrFail();
        ProgramExit(0);
    }
    ReadOrFail(BootTemplate, 512);
    ReadOrFail(&RecordedDisk, 1);
    ReadOrFail(&RecordedPartition, 1);
    CloseOrFail();
}
