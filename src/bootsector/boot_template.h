// Merging a partition's own fields into the carried boot sector.
#pragma once

#include "dialogue/run_state.h"   // BootTemplate, buffer A

// Copies the kept bytes (KeptFirst..KeptLast) of buffer A over the template;
// nothing else changes.
void MergeTemplate();

