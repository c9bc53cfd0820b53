// The core's program-wide state in the fuzz target: saved once at start,
// put back before each run, so every run starts from the program's own
// start values as a freshly loaded program does.
#pragma once

#include <cstddef>

void SaveCoreState();
void RestoreCoreState();
// Whether the saved state holds these bytes: a core variable outside it
// would carry one run's values into the next.
bool CoreStateHolds(const void* variable, size_t size);
