// The end of both kinds of run: the last question, the one write to the
// hard disk and its result.
#include "bootsector/install_sequence.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "platform/platform.h"

void ConfirmAndWrite()
{
    WritePieces(GREY PIECE("\r\n ")
                WHITE_ON_RED PIECE(" ATTENTION: ")
                LIGHT_RED PIECE("  The program will now modify the boot sector of") LINE_END
                YELLOW PIECE("               PARTITION ") WHITE_ON_RED);
    WriteNumberBetweenBlanks(ChosenPartition);
    WritePieces(LIGHT_RED PIECE("  of  ") YELLOW PIECE("HARD DISK ") WHITE_ON_RED);
    WriteNumberBetweenBlanks(RunOptions.hardDisk);
    WritePieces(PIECE("\r\n") LINE_END
                WHITE PIECE("   Do you want to proceed ? (y/N)  ")
                BLINKING_YELLOW_ON_RED PIECE(" Data on disk may be lost ! "));
    AnswerYesOrAbort(QuestionLastConfirmation);

    const ChsAddress& start = PartitionSlots[ChosenPartition].start;
    WriteSector(RunOptions.hardDisk, start.head, start.cylinder, start.sector);
    if (DiskStatus == 0) {
        WritePieces(LIGHT_GREEN PIECE("\r\n New boot sector successfully installed ! All done."));
    } else {
        WritePieces(LIGHT_RED PIECE("\r\n Error writing boot sector: "));
        WriteNumber(DiskStatus);
        WritePieces(PIECE("  Please contact VORMIK !"));
    }
    WritePieces(LINE_END GREY LINE_END);
    ProgramExit(0);
}
