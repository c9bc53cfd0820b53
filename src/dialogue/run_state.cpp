// Definitions of the shared run state and its constant texts.
#include "dialogue/run_state.h"

RunOptionsRecord RunOptions = {0, true, false, false, false};
SectorBuffer BufferA;
SectorBuffer BufferB;
PartitionSlot PartitionSlots[PartitionEntryCount];
uint8_t ChosenPartition;
uint8_t RecordedDisk;
uint8_t RecordedPartition;
bool AbnormalSector;
bool BackupSaved;
uint8_t DiskStatus;

const char ExpectedOemName[] = "MSWIN4.1";
const char ExpectedFileSystem[] = "FAT16   ";
const char BackupFileName[] = BACKUP_FILE_NAME;
const char NtLoaderLetters[] = "NTLDR";
