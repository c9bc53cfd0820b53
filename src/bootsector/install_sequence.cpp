// The install sequence: report and check the chosen partition's boot
// sector, warn where it looks wrong, back it up, merge it into the template.
#include "bootsector/install_sequence.h"
#include "bootsector/backup_file.h"
#include "bootsector/boot_template.h"
#include "bootsector/check_boot_geometry.h"
#include "console/console.h"
#include "console/pieces.h"
#include "bootsector/field_texts.h"
#include "bootsector/sector_checks.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "layout/boot_sector.h"

// Shows one field of the sector; a field that is not what an OSR2 FAT16
// sector holds gets a warning behind it.
static void ReportField(const char* label, uint8_t first, uint8_t last, const char* expected)
{
    SetColors(3, 0);
    Write(label);
    SetColors(11, 0);
    Text field;
    SectorText(first, last, field);
    Write(field);
    Write("  ");
    if (!TextEquals(field, expected)) {
        WritePieces(YELLOW_ON_RED PIECE(" WARNING ! This should normally be \""));
        Write(expected);
        WritePieces(PIECE("\" !"));
        AbnormalSector = true;
    }
}

// "Continue anyway ?" with the emphasis (a piece) of what may follow.
static void AskContinueAnyway(const char* emphasis, DialogueQuestion question)
{
    WritePieces(WHITE PIECE("   Continue anyway ? (y/N)  ") BLINKING_YELLOW_ON_RED);
    WritePieces(emphasis);
    AnswerYesOrAbort(question);
}

void InstallSequence()
{
    const PartitionSlot& slot = PartitionSlots[ChosenPartition];
    WritePieces(WHITE PIECE("\r\n") LINE_END);
    ReadChosenPartition();
    CheckChosenPartitionStart();

    WritePieces(PIECE(" Current bootsector :") LINE_END);
    ReportField("      OEM name      : ", OemNameOffset, OemNameOffset + OemNameLength - 1, ExpectedOemName);
    WritePieces(CYAN PIECE("\r\n"));
    ReportField("      File system   : ", EbpbFileSystemType, EbpbFileSystemType + FileSystemTypeLength - 1,
                ExpectedFileSystem);
    WritePieces(CYAN PIECE("\r\n      Total sectors : ") LIGHT_CYAN);
    Text size;
    SizeText(size);
    Write(size);
    WritePieces(LINE_END LINE_END);

    // Installing again would back the installed sector up over the original;
    // its loader tells it, whatever became of its jump.
    if (CarriesNewLoader(BufferA)) {
        SetColors(10, 0);
        AbortRun(" The new boot sector is already installed on this partition.", NoChangesMade);
    }

    // A sector that should not be replaced lightly.
    SetColors(12, 0);
    if (AbnormalSector || slot.ntLoader) {
        WritePieces(slot.ntLoader
                        ? PIECE(" The boot sector contains vital code for the NT 4.0 bootloader !") LINE_END
                          PIECE(" If you proceed, this sector WILL BE DESTROYED and NT 4.0 cannot boot anymore.\r\n")
                          LINE_END
                        : PIECE(" The boot sector does not look like a normal Windows 95 OEM R2 boot sector !\r\n")
                          LINE_END);
        AskContinueAnyway(slot.ntLoader ? PIECE(" NT 4.0 will be lost ! ") : PIECE(" Data may be lost ! "),
                          QuestionContinueAnyway);
    }
    if (WarnOfGeometryMismatch())
        AskContinueAnyway(PIECE(" The PC may not boot ! "), QuestionGeometryMismatch);

    SaveBackup();
    MergeTemplate();
    ConfirmAndWrite();
}
