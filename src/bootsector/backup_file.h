// BOOTSEC.ORI in the current directory: the old boot sector (512 bytes),
// then the hard disk byte and the partition byte, 514 bytes in all.
#pragma once

#include "platform/platform.h"   // FileNameBufferSize

#include "layout/backup_record.h"

// BOOTSEC.ORI as the current directory spells it, once a save or load has
// looked.
extern char BackupName[FileNameBufferSize];

// Saves buffer A, the disk in use and ChosenPartition (or, with -N, only
// says that it does not); every refusal ends the program.
void SaveBackup();

// Loads the saved sector into BootTemplate and the recorded disk and
// partition; every refusal ends the program.
void LoadBackup();
