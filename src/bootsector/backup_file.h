// BOOTSEC.ORI in the current directory: the old boot sector (512 bytes),
// then the hard disk byte and the partition byte, 514 bytes in all.
#pragma once

#include "layout/backup_record.h"
#include "platform/platform.h"   // FileNameBufferSize

// The backup file's name as the platform gives it (BOOTSEC.ORI as the
// current directory spells it, or the host's --backup path), once a save or
// load has looked.
extern char BackupName[FileNameBufferSize];

// Saves buffer A, the disk in use and ChosenPartition (or, with -N, only
// says that it does not); every refusal ends the program.
void SaveBackup();

// Loads the saved sector into BootTemplate and the recorded disk and
// partition; every refusal ends the program.
void LoadBackup();
