// The partition table of the hard disk in use, as a box of four rows.
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/abort_run.h"
#include "dialogue/questions.h"
#include "disk/partition_table.h"
#include "disk/sector_access.h"
#include "layout/master_boot_record.h"

namespace {
// A table drawn from a sector that was never read would show four empty
// partitions and refuse every choice as empty, without saying why; so a
// failed read ends the run here, in the program's own words.
void ReadMasterBootRecord()
{
    ReadSector(RunOptions.hardDisk, MasterBootHead, MasterBootCylinder, MasterBootSector, BufferA);
    if (DiskStatus == 0)
        return;
    WritePieces(GREY PIECE("\r\n\r\n") TAG(" ERROR: ") PIECE(" Unable to read the partition table of hard disk "));
    WriteNumber(RunOptions.hardDisk);
    WritePieces(PIECE(" !") LINE_END);
    AbortRun("          The hard disk does not answer, or its first sector is unreadable.",
             NoChangesMade);
}

void ShowHeading()
{
    WritePieces(YELLOW PIECE("\r\n\r\n   Partition table of hard disk [") WHITE);
    WriteNumberBetweenBlanks(RunOptions.hardDisk);
    WritePieces(YELLOW PIECE("]"));
    if (!RunOptions.diskOverride)
        WritePieces(LIGHT_GREEN PIECE("  (use -HD:n to select other)"));
    LineEnd();
}

// The box's lines on blue, each after three blanks on black.
#define BOX_LINE(line) GREY PIECE("   ") WHITE_ON_BLUE PIECE(line) LINE_END

const char BoxTop[] =
    BOX_LINE("┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐")
    BOX_LINE("│ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │")
    BOX_LINE("├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤");
const char BoxBottom[] =
    BOX_LINE("└───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘") GREY LINE_END;
}  // namespace

void ListPartitions()
{
    ReadMasterBootRecord();
    ShowHeading();
    WritePieces(BoxTop);
    for (uint8_t partition = 0; partition < PartitionEntryCount; ++partition)
        ShowPartitionRow(partition);
    WritePieces(BoxBottom);
}
