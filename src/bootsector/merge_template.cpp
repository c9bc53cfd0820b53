// Merging the chosen partition's parameter blocks into the boot template.
#include "bootsector/boot_template.h"
#include "dialogue/run_state.h"

void MergeTemplate()
{
    for (unsigned i = MergedFirst; i <= MergedLast; ++i)
        BootTemplate[i] = BufferA[i];
}
