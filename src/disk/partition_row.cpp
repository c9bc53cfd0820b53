// One row of the partition table: the entry's fields, the probe of its
// first sector and the mark that says what the program makes of it.
#include "console/console.h"
#include "disk/master_boot_record.h"
#include "disk/partition_table.h"

namespace {
Text OemNameText;   // the row being drawn; empty unless the probe read a name

void ShowMark(const char* mark, uint8_t foreground)
{
    SetColors(7, 0);
    Write(" ");
    SetColors(foreground, 4);
    Write(mark);
    SetColors(7, 0);
}

// Install mode proposes only an OSR2 sector that NT has not taken over and
// that is not on a FAT32 partition; restore mode marks where the saved
// sector came from and leaves the candidate flags alone.
void ShowMarks(uint8_t partition, bool windows95)
{
    PartitionSlot& slot = PartitionSlots[partition];
    if (RunOptions.restoreMode) {
        if (partition == ChosenPartition)
            ShowMark(" <- ori ", 142);
        return;
    }
    slot.candidate = 0;
    if (!windows95)
        return;
    if (slot.ntLoader) {
        ShowMark(" <- NT4.0 !", 15);
    } else if (slot.type == Fat32PartitionType) {
        ShowMark(" <- FAT32 ", 142);
    } else {
        ShowMark(" <- use ", 142);
        slot.candidate = 1;
    }
}
}  // namespace

void ShowPartitionRow(uint8_t partition)
{
    const uint8_t* entry = BufferA + PartitionTableOffset + PartitionEntrySize * partition;
    PartitionSlot& slot = PartitionSlots[partition];

    SetColors(7, 0);
    Write("   ");
    SetColors(15, 1);
    Write("│     ");
    WriteNumber(partition);
    Write("     │");
    Write(entry[EntryBootIndicator] == ActiveBootIndicator ? " YES  │ " : " NO   │ ");
    slot.type = entry[EntryType];
    Write(PartitionTypeLabel(slot.type));
    Write(" │");

    // The probe runs here, after the label and before the numbers, so the
    // row grows on the screen while its sector is read.
    slot.start = {entry[EntryStartHead], entry[EntryStartSector], entry[EntryStartCylinder]};
    slot.firstSector = 0;
    for (uint8_t i = 4; i-- > 0;)
        slot.firstSector = slot.firstSector << 8 | entry[EntryFirstSector + i];
    TextClear(OemNameText);
    if (slot.type != EmptyPartitionType)
        ProbeOemName(slot.start, OemNameText);
    bool windows95 = TextEquals(OemNameText, ExpectedOemName);
    if (windows95)
        slot.ntLoader = HasNtLoader(BufferB);

    Write("  ");
    WriteNumber(slot.start.head, 3);
    Write(" │ ");
    WriteNumber(slot.start.cylinder + ((slot.start.sector & 0xC0) << 2), 4);
    Write(" │   ");
    WriteNumber(slot.start.sector & 0x3F, 2);
    Write("   │ ");
    Write(OemNameText);
    for (uint8_t i = OemNameText.length; i < 8; ++i)
        WriteChar(' ');
    Write(" │");

    ShowMarks(partition, windows95);
    // Without a mark this line end still runs in (15, 1); the next row sets (7, 0) first.
    LineEnd();
}
