// BOOTSEC.ORI, the saved boot sector, as the program writes and reads it in
// the current directory: the sector, then the hard disk byte and the
// partition byte it came from.
#pragma once

#include <stdint.h>
#include "layout/boot_sector.h"

#define BACKUP_FILE_NAME "BOOTSEC.ORI"   // for the file calls and every text that names it
// The new backup is written under this name and then takes BACKUP_FILE_NAME's place.
#define BACKUP_TEMPORARY_NAME "BOOTSEC.$$$"

constexpr uint16_t BackupSize = BootSectorSize + 2;
