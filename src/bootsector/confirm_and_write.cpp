// The end of both kinds of run: the last question, the one write to the
// hard disk and its result, with what the disk holds after a reported error.
#include "bootsector/install_sequence.h"
#include "bootsector/backup_file.h"
#include "bootsector/sector_checks.h"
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
    // A BIOS can report an error for a write that reached the disk, or
    // part of it: what the sector holds then is what the user needs to know.
    enum : uint8_t { Written, StillNew, StillOld, Neither } holds = Written;
    if (DiskStatus != 0) {
        ReadChosenSector(BufferB);
        holds = DiskStatus != 0                     ? Neither
                : SameSector(BufferB, BootTemplate) ? StillNew
                : SameSector(BufferB, BufferA)      ? StillOld   // as read before the last question
                                                    : Neither;
    }
    // A failed write leaves 255 in DiskStatus, whatever the BIOS said.
    WritePieces(holds <= StillNew ? LIGHT_GREEN PIECE("\r\n New boot sector successfully installed ! All done.") LINE_END
                                  : LIGHT_RED PIECE("\r\n Error writing boot sector: 255  Please contact VORMIK !") LINE_END);
    static const char* const Holds[] = {
        "",
        LIGHT_RED PIECE(" The sector on the disk is the new one, although the BIOS reported an error.") LINE_END,
        PIECE(" The sector on the disk is still the old one.") LINE_END GREY PIECE("No changes were made.") LINE_END,
        PIECE(" The sector on the disk is now neither the old one nor the new one.") LINE_END,
    };
    WritePieces(Holds[holds]);
    // A restore run has just loaded its BOOTSEC.ORI; an install has one when it saved it.
    if (holds == Neither && (BackupSaved || RunOptions.restoreMode)) {
        WritePieces(PIECE(" Run the program again with -R to put the old sector back from \""));
        Write(BackupName);
        WritePieces(PIECE("\".") LINE_END);
    }
    WritePieces(GREY LINE_END);
    ProgramExit(0);
}
