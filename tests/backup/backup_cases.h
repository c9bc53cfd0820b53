// What the backup tests share: the disk, an earlier backup of another
// partition, an install over it with every question answered, and the
// run-time error report that ends a failing file call.
#pragma once

#include <vector>
#include "support/disk_fixtures.h"
#include "support/scenario.h"

const Osr2Disk& BackupDisk();
// The OSR2 sector as saved from hard disk 3, partition 2: not this run's.
const std::vector<uint8_t>& EarlierBackup();
Scenario InstallOverEarlierBackup();

// "Runtime error NNN at SSSS:OOOO." on standard output, the exit code NNN,
// and none of the program's own closing lines.
void ExpectRuntimeError(const Outcome& outcome, int number);
