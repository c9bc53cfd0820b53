// Saving and loading BOOTSEC.ORI. Checked conditions (space, an existing
// file, a failing create, a missing or short file) get the program's own
// messages; any other failing file call ends with the run-time error report.
//
// A backup is complete or untouched: the 514 bytes go to a new file beside
// it, which takes BOOTSEC.ORI's place only once it is written and closed.
// Until then a failure leaves the old BOOTSEC.ORI as it was.
#include "bootsector/backup_file.h"
#include "console/console.h"
#include "console/pieces.h"
#include "console/file_helpers.h"
#include "console/runtime_error.h"
#include "dialogue/abort_run.h"
#include "dialogue/run_state.h"
#include "platform/platform.h"

static constexpr uint8_t ShortRead = 100, ShortWrite = 101;
static const char TemporaryName[] = BACKUP_TEMPORARY_NAME;
#define RERUN_WITH_N " Program aborted. Rerun with -N to override backup of old boot sector."

// BOOTSEC.ORI as the platform names it: as the current directory spells
// it, or the host's --backup path.
char BackupName[FileNameBufferSize];

static void SettleBackupName()
{
    for (unsigned i = 0; i < sizeof BACKUP_FILE_NAME; ++i)
        BackupName[i] = BackupFileName[i];
    FileNameAsStored(BackupName);
}

// A file's name in quotes: the pieces before it end with QUOTE, the name is
// written, and the pieces after it start with QUOTE.
#define QUOTE PIECE("\"")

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

// The message in (12, 0), then as AbortRun ends.
[[noreturn]] static void Refuse(const char* message, const char* closing)
{
    SetColors(12, 0);
    AbortRun(message, closing);
}

// The overwrite question; only N declines.
static void AskOverwrite()
{
    WritePieces(LIGHT_RED PIECE("  WARNING ! The file ") QUOTE);
    Write(BackupName);
    WritePieces(QUOTE PIECE(" already exists !") WHITE PIECE(" Overwrite ? (Y/n) -> "));
    FlushKeyboard();
    char key = AskKey(QuestionOverwriteBackup);
    SetColors(10, 0);
    if (key == 'N')
        AbortRun("No", RERUN_WITH_N);
    WritePieces(PIECE("Yes") LINE_END);
}

[[noreturn]] static void RefuseWriteProtected()
{
    Refuse("\r\n Disk is write protected ! Cannot save boot sector !",
           " Programm aborted. Rerun with -N to override backup of old boot sector.\r\n");
}

static bool BackupReadable()
{
    if (FileOpenForReading(BackupName) != 0)
        return false;
    FileClose();
    return true;
}

// Whether there is a backup to overwrite. One that opens for reading and
// writing is asked about; none at all is fine. One that is there but does
// not open for writing (read-only, unreadable, shared) stops the program as
// a create of it would: the rename at the end would replace it unasked.
static bool ExistingBackup()
{
    uint16_t error = FileOpenExisting(BackupName);
    if (error == 0) {
        FileClose();
        return true;
    }
    if (error != DosFileNotFound)
        RefuseWriteProtected();
    return false;
}

// The temporary file is closed before it goes: DOS must not delete an open file.
[[noreturn]] static void FailWithTemporaryFile(uint16_t error, bool open)
{
    if (open)
        FileClose();
    FileDelete(TemporaryName);
    RuntimeError(static_cast<uint8_t>(error));
}

static void WriteOrFail(const uint8_t* bytes, uint16_t count)
{
    uint16_t done;
    if (uint16_t error = FileWrite(bytes, count, done))
        FailWithTemporaryFile(error, true);
    if (done != count)
        FailWithTemporaryFile(ShortWrite, true);
}

void SaveBackup()
{
    if (!RunOptions.backupEnabled) {
        WritePieces(LIGHT_GREEN PIECE("\r\n ■■■ Switch -N in effect, old boot sector will")
                    LIGHT_RED PIECE(" NOT ")
                    LIGHT_GREEN PIECE("be backup up !\r\n") LINE_END);
        return;
    }
    SettleBackupName();
    WritePieces(LIGHT_GREEN PIECE("\r\n ■■■ Backing up old boot sector to ") QUOTE);
    Write(BackupName);
    WritePieces(QUOTE PIECE(" ...") LINE_END);

    if (FreeSpace(0) < 1024)
        Refuse("\r\n Not enough space to backup boot sector !", RERUN_WITH_N "\r\n");
    bool hadBackup = ExistingBackup();
    if (hadBackup)
        AskOverwrite();

    // A temporary file left by an interrupted run is stale: the disk has
    // not been written since (the backup comes before the write).
    FileDelete(TemporaryName);
    if (FileCreateNew(TemporaryName) != 0)
        RefuseWriteProtected();
    WriteOrFail(BufferA, sizeof BufferA);
    WriteOrFail(&RunOptions.hardDisk, 1);
    WriteOrFail(&ChosenPartition, 1);
    if (uint16_t error = FileClose())   // on the host this also makes the file durable
        FailWithTemporaryFile(error, false);
    if (uint16_t error = FileReplace(TemporaryName, BackupName)) {
        // Where the old backup is already gone (DOS deletes it before the
        // rename), the temporary file is the only copy and stays.
        if (!hadBackup || BackupReadable())
            FileDelete(TemporaryName);
        RuntimeError(static_cast<uint8_t>(error));
    }

    BackupSaved = true;
    WritePieces(PIECE(" ■■■ Boot sector successfully saved. It can now be restored with -R.\r\n") LINE_END);
}

void LoadBackup()
{
    SettleBackupName();
    uint16_t error = FileOpenForReading(BackupName);
    if (error != 0) {
        WritePieces(LIGHT_RED PIECE(" The boot sector backup file ") QUOTE);
        Write(BackupName);
        WritePieces(QUOTE);
        AbortRun(" was not found !", " Aborted.");
    }
    WritePieces(YELLOW PIECE(" > ") LIGHT_CYAN PIECE(" Reading old boot sector from file ") QUOTE);
    Write(BackupName);
    WritePieces(QUOTE PIECE(" ...\r\n") LINE_END);

    uint32_t size;
    if (uint16_t sizeError = FileSize(size))
        RuntimeError(static_cast<uint8_t>(sizeError));
    if (size < BackupSize) {
        WritePieces(LIGHT_RED PIECE(" The boot sector backup file ") QUOTE);
        Write(BackupName);
        WritePieces(QUOTE PIECE(" has an incorrect size !\r\n") LINE_END PIECE("  Current size: "));
        WriteNumber(size);
        static_assert(BackupSize == 514, "the size the message expects");
        WritePieces(PIECE(" bytes  -- expected: 514 bytes") LINE_END GREY PIECE(" Aborted.") LINE_END);
        CloseOrFail();
        ProgramExit(0);
    }
    ReadOrFail(BootTemplate, sizeof BootTemplate);
    ReadOrFail(&RecordedDisk, 1);
    ReadOrFail(&RecordedPartition, 1);
    CloseOrFail();
}
