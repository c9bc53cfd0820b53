// The restore prologue: load BOOTSEC.ORI, show where the sector came from,
// settle the hard disk to write it back to, and wait for C.
#include "bootsector/restore_sequence.h"
#include "bootsector/backup_file.h"
#include "console/console.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "platform/platform.h"

// A number between two blanks in black on green.
static void Marked(uint8_t number)
{
    SetColors(0, 2);
    Write(" ");
    WriteNumber(number);
    Write(" ");
}

void ShowRestoreHeader()
{
    SetColors(7, 0);
    Write("\r\n\r\n                    ");
    SetColors(15, 1);
    Write(" ■■■ Restoring old boot sector ■■■ \r\n");
    LineEnd();
}

// Without -HD:n the recorded disk is used and must answer; with it, the
// disk given on the command line stays, with a notice when they differ.
static void SettleHardDisk()
{
    if (!RunOptions.diskOverride) {
        if (DiskReady(RecordedDisk)) {
            RunOptions.hardDisk = RecordedDisk;
            return;
        }
        WriteTag(" ERROR: ");
        Write(" Hard disk ");
        Marked(RecordedDisk);
        SetColors(12, 0);
        Write(" does not exist in this system !");
        LineEnd();
        Write("          Use ");
        SetColors(14, 0);
        Write("-HD:n ");
        SetColors(12, 0);
        AbortRun("to select another hard disk !", NoChangesMade);
    }
    if (RecordedDisk == RunOptions.hardDisk)
        return;
    SetColors(14, 0);
    Write(" > ");
    SetColors(11, 0);
    Write(" Hard disk override with -HD:n in effect. Using hard disk ");
    SetColors(14, 0);
    WriteNumber(RunOptions.hardDisk);
    SetColors(11, 0);
    Write(" instead.");
    LineEnd();
}

void RestorePrologue()
{
    ShowRestoreHeader();
    LoadBackup();
    ChosenPartition = RecordedPartition;

    SetColors(14, 0);
    Write(" > ");
    SetColors(11, 0);
    Write(" The original location of this sector was: \r\n");
    LineEnd();
    SetColors(10, 0);
    Write("                         PARTITION ");
    Marked(ChosenPartition);
    SetColors(11, 0);
    Write(" of ");
    SetColors(10, 0);
    Write("HARD DISK ");
    Marked(RecordedDisk);
    Write("\r\n");
    LineEnd();
    SetColors(2, 0);
    Write("    (will be marked with ");
    SetColors(14, 4);
    Write(" <- ori ");
    SetColors(2, 0);
    Write(" in the partition table on the next page)\r\n");
    LineEnd();

    SetColors(15, 0);
    SettleHardDisk();

    SetColors(15, 0);
    Write("\r\n\r\n Press <C> to continue to the next step, any other key to exit.\r\n\r\n -> ");
    if (AskKey() != 'C')
        AbortRun("Exit", NoChangesMade);
    ShowBanner();
}
