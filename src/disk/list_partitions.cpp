// The partition table of the hard disk in use, as a box of four rows.
#include "console/console.h"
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
    SetColors(7, 0);
    Write("\r\n\r\n");
    WriteTag(" ERROR: ");
    Write(" Unable to read the partition table of hard disk ");
    WriteNumber(RunOptions.hardDisk);
    Write(" !");
    LineEnd();
    AbortRun("          The hard disk does not answer, or its first sector is unreadable.",
             NoChangesMade);
}

void ShowHeading()
{
    SetColors(14, 0);
    Write("\r\n\r\n   Partition table of hard disk [");
    SetColors(15, 0);
    Write(" ");
    WriteNumber(RunOptions.hardDisk);
    Write(" ");
    SetColors(14, 0);
    Write("]");
    if (!RunOptions.diskOverride) {
        SetColors(10, 0);
        Write("  (use -HD:n to select other)");
    }
    LineEnd();
}

void BoxLine(const char* line)
{
    SetColors(7, 0);
    Write("   ");
    SetColors(15, 1);
    Write(line);
    LineEnd();
}
}  // namespace

void ListPartitions()
{
    ReadMasterBootRecord();
    ShowHeading();
    BoxLine("┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐");
    BoxLine("│ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │");
    BoxLine("├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤");
    for (uint8_t partition = 0; partition < 4; ++partition)
        ShowPartitionRow(partition);
    BoxLine("└───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘");
    SetColors(7, 0);
    LineEnd();
}
