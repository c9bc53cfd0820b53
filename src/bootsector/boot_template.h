// Merging a partition's own fields into the carried boot sector.
#pragma once

#include "dialogue/run_state.h"   // BootTemplate, buffer A

// Copies the kept bytes (KeptFirst..KeptLast) of buffer A over the template;
// nothing else changes.
void MergeTemplate();

// True when buffer A already is the merged template: the template's bytes
// outside the kept range, the partition's own within.
bool AlreadyMerged();
