// The end of both kinds of run: the last question, the one write to the
// hard disk and its result.
#include "bootsector/install_sequence.h"
#include "console/console.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "platform/platform.h"

// A number between two blanks in white on red.
static void Emphasised(uint8_t number)
{
    SetColors(15, 4);
    Write(" ");
    WriteNumber(number);
    Write(" ");
}

void ConfirmAndWrite()
{
    SetColors(7, 0);
    Write("\r\n ");
    SetColors(15, 4);
    Write(" ATTENTION: ");
    SetColors(12, 0);
    Write("  The program will now modify the boot sector of");
    LineEnd();
    SetColors(14, 0);
    Write("               PARTITION ");
    Emphasised(ChosenPartition);
    SetColors(12, 0);
    Write("  of  ");
    SetColors(14, 0);
    Write("HARD DISK ");
    Emphasised(RunOptions.hardDisk);
    Write("\r\n");
    LineEnd();

    SetColors(15, 0);
    Write("   Do you want to proceed ? (y/N)  ");
    SetColors(142, 4);
    Write(" Data on disk may be lost ! ");
    AnswerYesOrAbort();

    const ChsAddress& start = PartitionSlots[ChosenPartition].start;
    WriteSector(RunOptions.hardDisk, start.head, start.cylinder, start.sector);
    if (DiskStatus == 0) {
        SetColors(10, 0);
        Write("\r\n New boot sector successfully installed ! All done.");
    } else {
        SetColors(12, 0);
        Write("\r\n Error writing boot sector: ");
        WriteNumber(DiskStatus);
        Write("  Please contact VORMIK !");
    }
    LineEnd();
    SetColors(7, 0);
    LineEnd();
    ProgramExit(0);
}
