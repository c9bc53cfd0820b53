// The run state every step shares. It lives from start to exit; each item
// starts at zero unless its definition says otherwise.
#pragma once

#include <stdint.h>
#include "layout/backup_record.h"
#include "layout/boot_sector.h"
#include "layout/master_boot_record.h"

typedef uint8_t SectorBuffer[BootSectorSize];

// A sector address as a partition entry stores it; handed to the BIOS unchanged.
struct ChsAddress {
    uint8_t head;
    uint8_t sector;     // bits 0-5 sector number, bits 6-7 cylinder bits 8-9
    uint8_t cylinder;   // cylinder bits 0-7
};

struct RunOptionsRecord {
    uint8_t hardDisk;       // 0-3 as the user sees it; BIOS drive 80h + hardDisk
    bool backupEnabled;
    bool restoreMode;
    bool diskOverride;      // -HD:n accepted
    bool noReset;
};

struct PartitionSlot {
    uint8_t type;
    ChsAddress start;
    uint8_t candidate;      // install mode: usable without a warning
    uint8_t ntLoader;       // "MSWIN4.1" sector holding the NT loader's letters
    uint32_t firstSector;   // the entry's LBA start: where the CHS start must lead, and the BPB's hidden sectors
};

extern RunOptionsRecord RunOptions;
extern SectorBuffer BufferA;    // the master boot record, later the chosen boot sector
extern SectorBuffer BufferB;    // each partition's first sector while the table is built
extern PartitionSlot PartitionSlots[PartitionEntryCount];
extern uint8_t ChosenPartition; // 0-3; 4 or more: none proposed
extern uint8_t RecordedDisk;
extern uint8_t RecordedPartition;
extern bool AbnormalSector;
extern bool BackupSaved;        // this run wrote BOOTSEC.ORI
extern uint8_t DiskStatus;      // 0 or 255: the last sector read or write
// The carried boot sector, initialised from the assembled template; the
// only buffer ever written to a hard disk.
extern uint8_t BootTemplate[BootSectorSize];

extern const char ExpectedOemName[];         // "MSWIN4.1"
extern const char ExpectedFileSystem[];      // "FAT16   "
extern const char BackupFileName[];          // BACKUP_FILE_NAME
extern const char NtLoaderLetters[];         // "NTLDR"
