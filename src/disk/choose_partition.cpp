// The choice of the partition to work on, right below the table: a
// proposal, one key, the refusals and warnings, and the proceed question.
#include "disk/partition_choice.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "layout/master_boot_record.h"

namespace {
constexpr char Enter = 13, Escape = 27;

// Install mode proposes the first candidate; restore mode proposes the
// partition the saved sector came from, as the prologue left it.
void ProposeDefault()
{
    if (RunOptions.restoreMode)
        return;
    ChosenPartition = FirstCandidate();
    if (ChosenPartition < PartitionEntryCount)
        return;
    WritePieces(GREY PIECE(" ") YELLOW_ON_BROWN PIECE(" CAUTION: ")
                LIGHT_RED PIECE(" Unable to auto-identify the correct partition !\r\n") LINE_END);
}

// The prompt with the proposed digit under the cursor, so the answer is
// written over it; then one of 0-3, Enter for the proposal, or Esc.
char AskPartition()
{
    WritePieces(RunOptions.restoreMode
                    ? WHITE PIECE(" Please choose partition to ") LIGHT_RED PIECE("restore ")
                      WHITE PIECE("boot sector to (0..3) -> ") LIGHT_GREEN
                    : WHITE PIECE(" Please choose partition to install the new boot sector (0..3) -> ")
                      LIGHT_GREEN);
    bool proposed = ChosenPartition < PartitionEntryCount;
    if (proposed) {
        WriteChar(static_cast<char>('0' + ChosenPartition));
        SetCursor(CursorColumn() - 1, CursorRow());
    }
    // Keys pressed while the table was drawn must not pick a partition.
    FlushKeyboard();
    for (;;) {
        char key = AskKey(proposed ? QuestionPartitionProposed : QuestionPartitionNone);
        if (proposed && key == Enter)
            key = static_cast<char>('0' + ChosenPartition);
        if ((key >= '0' && key <= '3') || key == Escape)
            return key;
    }
}

void RefuseUnusable(const PartitionSlot& slot)
{
    if (slot.type == EmptyPartitionType) {
        WritePieces(TAG(" ERROR: "));
        AbortRun(" An empty partition cannot be used !!", NoChangesMade);
    }
    if (slot.type == Fat32PartitionType) {
        WritePieces(TAG(" ERROR: "));
        AbortRun(" A Windows(R)95 FAT32 partition cannot be used !!", NoChangesMade);
    }
}

void WarnUnrecognised(const PartitionSlot& slot)
{
    WritePieces(slot.ntLoader
                    ? TAG(" WARNING: ")
                      PIECE(" The partition you selected contains the Windows(R) NT 4.0 boot") LINE_END
                      PIECE("            loader. If you continue you will no longer be able to use NT 4.0 !\r\n")
                      LINE_END
                    : TAG(" WARNING: ")
                      PIECE(" Could not identify the partition you selected as a valid") LINE_END
                      PIECE("            install partition of Windows 95 OEM Release 2 !\r\n") LINE_END);
}

void ShowPick()
{
    WritePieces(WHITE PIECE("  You have chosen: ") LIGHT_GREEN PIECE("PARTITION ") BLACK_ON_GREEN);
    WriteNumberBetweenBlanks(ChosenPartition);
    WritePieces(WHITE PIECE(" of ") LIGHT_GREEN PIECE("HARD DISK ") BLACK_ON_GREEN);
    WriteNumberBetweenBlanks(RunOptions.hardDisk);
    LineEnd();
}

void WarnWrongLocation()
{
    WritePieces(GREY PIECE("\r\n") TAG(" WARNING: ")
                PIECE(" The partition you selected to restore the boot sector to") LINE_END
                PIECE("            is NOT its original location !\r\n") LINE_END);
}

// No keys are discarded first: a key pressed while the warnings were
// written answers the question.
void AskProceed(const PartitionSlot& slot, bool recognised)
{
    WritePieces(WHITE PIECE("\r\n  Do you want to proceed (y/N) "));
    if (!recognised)
        WritePieces(!RunOptions.restoreMode && slot.ntLoader
                        ? BLINKING_YELLOW_ON_RED PIECE(" NT 4.0 will") PIECE(" be lost ! ")
                        : BLINKING_YELLOW_ON_RED PIECE(" Data may") PIECE(" be lost ! "));
    AnswerYesOrAbort(QuestionProceed);
}
}  // namespace

uint8_t FirstCandidate()
{
    uint8_t partition = 0;
    while (partition < PartitionEntryCount && !PartitionSlots[partition].candidate)
        ++partition;
    return partition;
}

void ChoosePartition()
{
    ProposeDefault();
    char key = AskPartition();
    if (key == Escape)
        AbortRun("ESC", NoChangesMade);
    WriteChar(key);
    WritePieces(PIECE("\r\n") LINE_END);
    ChosenPartition = static_cast<uint8_t>(key - '0');

    const PartitionSlot& slot = PartitionSlots[ChosenPartition];
    RefuseUnusable(slot);
    // Only install mode recognises a partition; a restore may go anywhere,
    // so its proceed question always carries the emphasis.
    bool recognised = !RunOptions.restoreMode && slot.candidate;
    if (!RunOptions.restoreMode && !recognised)
        WarnUnrecognised(slot);
    ShowPick();
    if (RunOptions.restoreMode && RecordedPartition != ChosenPartition)
        WarnWrongLocation();
    AskProceed(slot, recognised);
    ShowBanner();
}
