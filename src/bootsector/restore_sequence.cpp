// The restore prologue: load BOOTSEC.ORI, show where the sector came from,
// settle the hard disk to write it back to, and wait for C.
#include "bootsector/restore_sequence.h"
#include "bootsector/backup_file.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "platform/platform.h"

void ShowRestoreHeader()
{
    WritePieces(GREY PIECE("\r\n\r\n                    ")
                WHITE_ON_BLUE PIECE(" ■■■ Restoring old boot sector ■■■ \r\n") LINE_END);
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
        WritePieces(TAG(" ERROR: ") PIECE(" Hard disk ") BLACK_ON_GREEN);
        WriteNumberBetweenBlanks(RecordedDisk);
        WritePieces(LIGHT_RED PIECE(" does not exist in this system !") LINE_END
                    PIECE("          Use ") YELLOW PIECE("-HD:n ") LIGHT_RED);
        AbortRun("to select another hard disk !", NoChangesMade);
    }
    if (RecordedDisk == RunOptions.hardDisk)
        return;
    WritePieces(YELLOW PIECE(" > ")
                LIGHT_CYAN PIECE(" Hard disk override with -HD:n in effect. Using hard disk ") YELLOW);
    WriteNumber(RunOptions.hardDisk);
    WritePieces(LIGHT_CYAN PIECE(" instead.") LINE_END);
}

void RestorePrologue()
{
    ShowRestoreHeader();
    LoadBackup();
    ChosenPartition = RecordedPartition;

    WritePieces(YELLOW PIECE(" > ")
                LIGHT_CYAN PIECE(" The original location of this sector was: \r\n") LINE_END
                LIGHT_GREEN PIECE("                         PARTITION ") BLACK_ON_GREEN);
    WriteNumberBetweenBlanks(ChosenPartition);
    WritePieces(LIGHT_CYAN PIECE(" of ") LIGHT_GREEN PIECE("HARD DISK ") BLACK_ON_GREEN);
    WriteNumberBetweenBlanks(RecordedDisk);
    WritePieces(PIECE("\r\n") LINE_END
                GREEN PIECE("    (will be marked with ")
                YELLOW_ON_RED PIECE(" <- ori ")
                GREEN PIECE(" in the partition table on the next page)\r\n") LINE_END
                WHITE);
    SettleHardDisk();

    WritePieces(WHITE PIECE("\r\n\r\n Press <C> to continue to the next step, any other key to exit.\r\n\r\n -> "));
    if (AskKey(QuestionRestoreStart) != 'C')
        AbortRun("Exit", NoChangesMade);
    ShowBanner();
}
