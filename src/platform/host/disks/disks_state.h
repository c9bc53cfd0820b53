// What the host keeps of the disks named with --disk (disks.cpp), as BIOS
// drives 80h, 81h, ...
#pragma once

#include <string>
#include <vector>
#include "platform/host/disks/disk.h"

struct HostDisksState {
    std::vector<HostDisk> disks;
    int missingDisk = -1;    // the lowest hard disk asked for that no --disk names
    std::string writeFailure;   // the system call that failed the write, for the end of the run
    bool writeAsked = false;    // the program asked for a sector write
    bool written = false;       // and a disk took it
};

HostDisksState& HostDisks();
