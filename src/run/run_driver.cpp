// The main line: start-up, then the steps of an install or a restore run in
// their fixed order. Each step returns here or ends the program itself.
#include "bootsector/install_sequence.h"
#include "bootsector/restore_belongs.h"
#include "bootsector/restore_sequence.h"
#include "bootsector/sector_checks.h"
#include "console/console.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "disk/partition_choice.h"
#include "disk/partition_table.h"
#include "platform/platform.h"
#include "run/instruction_page.h"
#include "run/run_options.h"

void RunProgram()
{
    ConsoleSetup();
    for (uint16_t i = 0; i < sizeof BufferA; ++i)
        BufferA[i] = 0;
    SetBlinkMode(true);
    ShowBanner();
    SetColors(7, 0);
    ReadRunOptions();

    if (!RunOptions.restoreMode)
        ShowInstructionPage();
    ShowBanner();
    if (RunOptions.restoreMode)
        RestorePrologue();
    ListPartitions();
    ChoosePartition();
    if (RunOptions.restoreMode) {
        ShowRestoreHeader();
        CheckChosenPartitionStart();
        CheckBackupBelongs();
        ConfirmAndWrite();
    }
    InstallSequence();
}

void DrawPartitionTable(uint8_t hardDisk)
{
    RunOptions.hardDisk = hardDisk;
    RunOptions.diskOverride = true;   // no "use -HD:n" hint under the table
    ListPartitions();
}

uint8_t ProposedPartition(uint8_t hardDisk)
{
    DrawPartitionTable(hardDisk);
    return FirstCandidate();
}

const uint8_t* CarriedBootSector() { return BootTemplate; }

SectorFindings ExamineSector(const uint8_t* sector, const uint8_t* saved, uint16_t heads, uint8_t sectorsPerTrack,
                             uint32_t partitionStart)
{
    return {CarriesNewLoader(sector), saved && SameFileSystem(saved, sector),
            BpbFitsDisk(sector, heads, sectorsPerTrack, partitionStart)};
}
