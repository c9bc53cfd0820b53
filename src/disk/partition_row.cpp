// One row of the partition table: the entry's fields, the probe of its
// first sector and the mark that says what the program makes of it.
#include "console/console.h"
#include "console/pieces.h"
#include "disk/partition_table.h"
#include "layout/boot_sector.h"
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"

namespace {
Text OemNameText;   // the row being drawn; empty unless the probe read a name

// A mark after the row: a blank on black, the mark on red, back to (7, 0).
#define MARK(colors, mark) GREY PIECE(" ") colors PIECE(mark) GREY

// Install mode proposes only an OSR2 sector that NT has not taken over and
// that is not on a FAT32 partition; restore mode marks where the saved
// sector came from and leaves the candidate flags alone.
void ShowMarks(uint8_t partition, bool windows95)
{
    PartitionSlot& slot = PartitionSlots[partition];
    if (RunOptions.restoreMode) {
        if (partition == ChosenPartition)
            WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- ori "));
        return;
    }
    slot.candidate = 0;
    if (!windows95)
        return;
    if (slot.ntLoader) {
        WritePieces(MARK(WHITE_ON_RED, " <- NT4.0 !"));
    } else if (slot.type == Fat32PartitionType) {
        WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- FAT32 "));
    } else {
        WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- use "));
        slot.candidate = 1;
    }
}
}  // namespace

void ShowPartitionRow(uint8_t partition)
{
    const uint8_t* entry = BufferA + PartitionTableOffset + PartitionEntrySize * partition;
    PartitionSlot& slot = PartitionSlots[partition];

    WritePieces(GREY PIECE("   ") WHITE_ON_BLUE PIECE("│     "));
    WriteNumber(partition);
    Write("     │");
    Write(entry[EntryBootIndicator] == ActiveBootIndicator ? " YES  │ " : " NO   │ ");
    slot.type = entry[EntryType];
    Write(PartitionTypeLabel(slot.type));
    Write(" │");

    // The probe runs here, after the label and before the numbers, so the
    // row grows on the screen while its sector is read.
    slot.start = {entry[EntryStartHead], entry[EntryStartSector], entry[EntryStartCylinder]};
    slot.firstSector = LittleEndian32(entry + EntryFirstSector);
    TextClear(OemNameText);
    if (slot.type != EmptyPartitionType)
        ProbeOemName(slot.start, OemNameText);
    bool windows95 = TextEquals(OemNameText, ExpectedOemName);
    if (windows95)
        slot.ntLoader = HasNtLoader(BufferB);

    Write("  ");
    WriteNumber(slot.start.head, 3);
    Write(" │ ");
    WriteNumber(ChsCylinderOf(slot.start.cylinder, slot.start.sector), 4);
    Write(" │   ");
    WriteNumber(ChsSectorOf(slot.start.sector), 2);
    Write("   │ ");
    Write(OemNameText);
    for (uint8_t i = OemNameText.length; i < OemNameLength; ++i)
        WriteChar(' ');
    Write(" │");

    ShowMarks(partition, windows95);
    // Without a mark this line end still runs in (15, 1); the next row sets (7, 0) first.
    LineEnd();
}
