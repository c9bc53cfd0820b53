// The disks of the run.
#include "platform/host/disks/disks_state.h"

namespace {
// Built before main, so that it outlives the end of a run that returns
// from main: CloseHostDisks, run by atexit, still finds the disks.
HostDisksState Disks;
}  // namespace

HostDisksState& HostDisks() { return Disks; }
