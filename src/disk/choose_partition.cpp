// The choice of the partition to work on, right below the table: a
// proposal, one key, the refusals and warnings, and the proceed question.
#include "disk/partition_choice.h"
#include "console/console.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "layout/master_boot_record.h"

namespace {
constexpr char Enter = 13, Escape = 27;

// Writes the yellow-on-red tag of an error or warning and leaves the
// colours at light red for its text.
// Install mode proposes the first candidate; restore mode proposes the
// partition the saved sector came from, as the prologue left it.
void ProposeDefault()
{
    if (RunOptions.restoreMode)
        return;
    for (ChosenPartition = 0; ChosenPartition < 4; ++ChosenPartition)
        if (PartitionSlots[ChosenPartition].candidate)
            return;
    SetColors(7, 0);
    Write(" ");
    SetColors(14, 6);
    Write(" CAUTION: ");
    SetColors(12, 0);
    Write(" Unable to auto-identify the correct partition !\r\n");
    LineEnd();
}

// The prompt with the proposed digit under the cursor, so the answer is
// written over it; then one of 0-3, Enter for the proposal, or Esc.
char AskPartition()
{
    SetColors(15, 0);
    if (RunOptions.restoreMode) {
        Write(" Please choose partition to ");
        SetColors(12, 0);
        Write("restore ");
        SetColors(15, 0);
        Write("boot sector to (0..3) -> ");
    } else {
        Write(" Please choose partition to install the new boot sector (0..3) -> ");
    }
    SetColors(10, 0);
    bool proposed = ChosenPartition < 4;
    if (proposed) {
        WriteChar(static_cast<char>('0' + ChosenPartition));
        SetCursor(CursorColumn() - 1, CursorRow());
    }
    // Keys pressed while the table was drawn must not pick a partition.
    FlushKeyboard();
    for (;;) {
        char key = AskKey();
        if (proposed && key == Enter)
            key = static_cast<char>('0' + ChosenPartition);
        if ((key >= '0' && key <= '3') || key == Escape)
            return key;
    }
}

void RefuseUnusable(const PartitionSlot& slot)
{
    if (slot.type == EmptyPartitionType) {
        WriteTag(" ERROR: ");
        AbortRun(" An empty partition cannot be used !!", NoChangesMade);
    }
    if (slot.type == Fat32PartitionType) {
        WriteTag(" ERROR: ");
        AbortRun(" A Windows(R)95 FAT32 partition cannot be used !!", NoChangesMade);
    }
}

void WarnUnrecognised(const PartitionSlot& slot)
{
    WriteTag(" WARNING: ");
    if (slot.ntLoader) {
        Write(" The partition you selected contains the Windows(R) NT 4.0 boot");
        LineEnd();
        Write("            loader. If you continue you will no longer be able to use NT 4.0 !\r\n");
    } else {
        Write(" Could not identify the partition you selected as a valid");
        LineEnd();
        Write("            install partition of Windows 95 OEM Release 2 !\r\n");
    }
    LineEnd();
}

void ShowPick()
{
    SetColors(15, 0);
    Write("  You have chosen: ");
    SetColors(10, 0);
    Write("PARTITION ");
    SetColors(0, 2);
    Write(" ");
    WriteNumber(ChosenPartition);
    Write(" ");
    SetColors(15, 0);
    Write(" of ");
    SetColors(10, 0);
    Write("HARD DISK ");
    SetColors(0, 2);
    Write(" ");
    WriteNumber(RunOptions.hardDisk);
    Write(" ");
    LineEnd();
}

void WarnWrongLocation()
{
    SetColors(7, 0);
    Write("\r\n");
    WriteTag(" WARNING: ");
    Write(" The partition you selected to restore the boot sector to");
    LineEnd();
    Write("            is NOT its original location !\r\n");
    LineEnd();
}

// No keys are discarded first: a key pressed while the warnings were
// written answers the question.
void AskProceed(const PartitionSlot& slot, bool recognised)
{
    SetColors(15, 0);
    Write("\r\n  Do you want to proceed (y/N) ");
    if (!recognised) {
        SetColors(142, 4);
        Write(!RunOptions.restoreMode && slot.ntLoader ? " NT 4.0 will" : " Data may");
        Write(" be lost ! ");
    }
    AnswerYesOrAbort();
}
}  // namespace

void ChoosePartition()
{
    ProposeDefault();
    char key = AskPartition();
    if (key == Escape)
        AbortRun("ESC", NoChangesMade);
    WriteChar(key);
    Write("\r\n");
    LineEnd();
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
