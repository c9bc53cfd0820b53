// One row of the partition table: the entry's fields, the probe of its
// first sector and the mark that says what the program makes of it.
#include "console/console.h"
#include "console/pieces.h"
#include "disk/partition_table.h"
#include "layout/boot_sector.h"
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"
#include "platform/platform.h"

namespace {
Text OemNameText;   // the row being drawn; empty unless the probe read a name

// A mark after the row: a blank on black, the mark on red, back to (7, 0).
#define MARK(colors, mark) GREY PIECE(" ") colors PIECE(mark) GREY

// Install mode proposes only an OSR2 sector that NT has not taken over and
// that is not on a FAT32 partition.
RowMark InstallMark(const PartitionSlot& slot, bool windows95)
{
    if (!windows95)
        return RowMark::None;
    if (slot.ntLoader)
        return RowMark::NtLoader;
    return slot.type == Fat32PartitionType ? RowMark::Fat32 : RowMark::Use;
}

// Restore mode marks where the saved sector came from and leaves the
// candidate flags alone.
void ShowMarks(uint8_t partition, bool windows95)
{
    PartitionSlot& slot = PartitionSlots[partition];
    if (RunOptions.restoreMode) {
        if (partition == ChosenPartition)
            WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- ori "));
        return;
    }
    slot.candidate = 0;
    switch (InstallMark(slot, windows95)) {
    case RowMark::NtLoader: WritePieces(MARK(WHITE_ON_RED, " <- NT4.0 !")); break;
    case RowMark::Fat32: WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- FAT32 ")); break;
    case RowMark::Use:
        WritePieces(MARK(BLINKING_YELLOW_ON_RED, " <- use "));
        slot.candidate = 1;
        break;
    case RowMark::None: break;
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

RowMark PartitionRowMark(uint8_t partition, char* oemName)
{
    const PartitionSlot& slot = PartitionSlots[partition];
    TextClear(OemNameText);
    if (slot.type != EmptyPartitionType)
        ProbeOemName(slot.start, OemNameText);
    for (uint8_t i = 0; i < OemNameText.length; ++i)
        oemName[i] = OemNameText.chars[i];
    oemName[OemNameText.length] = '\0';
    return InstallMark(slot, TextEquals(OemNameText, ExpectedOemName));
}
