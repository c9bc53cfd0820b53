// BOOTSEC.ORI, the saved boot sector, as the program writes and reads it in
// the current directory: the sector, then the hard disk byte and the
// partition byte it came from.
#pragma once

#include <stdint.h>
#include "layout/boot_sector.h"

#define BACKUP_FILE_NAME "BOOTSEC.ORI"   // for the file calls and every text that names it

constexpr uint16_t BackupSize = BootSectorSize + 2;
