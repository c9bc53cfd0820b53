// Merging the chosen partition's parameter blocks into the boot template.
#include "bootsector/boot_template.h"
#include "dialogue/run_state.h"
#include "layout/boot_sector.h"

void MergeTemplate()
{
    for (uint16_t i = KeptFirst; i <= KeptLast; ++i)
        BootTemplate[i] = BufferA[i];
}
