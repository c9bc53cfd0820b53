// Merging the chosen partition's parameter blocks into the boot template.
#include "bootsector/boot_template.h"
#include "dialogue/run_state.h"

void MergeTemplate()
{
    for (unsigned i = MergedFirst; i <= MergedLast; ++i)
        BootTemplate[i] = BufferA[i];
}

bool AlreadyMerged()
{
    for (unsigned i = 0; i < sizeof BootTemplate; ++i)
        if ((i < MergedFirst || i > MergedLast) && BootTemplate[i] != BufferA[i])
            return false;
    return true;
}
