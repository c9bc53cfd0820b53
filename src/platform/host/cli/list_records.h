// What --list finds, for its words and its JSON: the backup as a restore
// would read it and, for each disk, each partition's entry, the mark its
// row of the table carries, and what its boot sector says and what the
// program makes of it. Reads only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "layout/backup_record.h"
#include "layout/boot_sector.h"
#include "platform/host/disks/geometry.h"
#include "platform/platform.h"

struct BackupFound {
    enum class State { None, IsADisk, NotRegular, Unreadable, Short, Saved } state = State::None;
    std::string name;                      // as the program shows it: BOOTSEC.ORI or the --backup path
    uint16_t bytes = 0;                    // read: fewer than BackupSize for Short
    std::array<uint8_t, BackupSize> file{};
    const uint8_t* Sector() const { return state == State::Saved ? file.data() : nullptr; }
    uint8_t RecordedDisk() const { return file[BootSectorSize]; }
    uint8_t RecordedPartition() const { return file[BootSectorSize + 1]; }
};

// The backup against a partition: of its file system (the bytes an
// install keeps) or not, recorded for it or not.
enum class BackupRelation { NoBackup, Holds, RecordedElsewhere, RecordedHereOtherFileSystem, Foreign };

struct PartitionFound {
    int number = 0;
    uint8_t bootIndicator = 0, type = 0;
    uint8_t head = 0, cylinderByte = 0, sectorByte = 0;   // the CHS start as the entry stores it
    uint32_t firstSector = 0, sectorCount = 0;            // its LBA fields
    std::string tableOemName;      // code page 437: what the table's row shows, read at the CHS start
    RowMark mark = RowMark::None;  // the row's mark
    // Its first sector, read where it lies (the LBA field).
    enum class Read { Empty, Failed, NoSignature, BootSector } read = Read::Empty;
    std::string readFailure;       // Failed: why
    std::array<uint8_t, BootSectorSize> sector{};
    // Read::BootSector only, from here on.
    SectorFindings found{};
    bool chsReachable = false;     // the CHS start is a sector of the disk under the geometry in use
    uint64_t chsReached = 0;       // that sector
    bool chsInGeometry = false;    // not reachable: inside the geometry, past the end of the disk
    BackupRelation backup = BackupRelation::NoBackup;

    bool ChsReachesStart() const { return chsReachable && chsReached == firstSector; }
};

struct DiskFound {
    int number = 0;
    uint8_t drive = 0x80;
    std::string path;
    HostGeometry geometry;         // in use
    std::string conflict;          // of the geometry in use with the table; empty: none
    std::string table;             // the table as the dialogue draws it, in the locale's characters
    std::array<PartitionFound, 4> partitions;
};

BackupFound FindBackup();
// "none", "saved from hard disk 0, partition 1", ...: as --list says it.
std::string BackupStateWords(const BackupFound& backup);
// False, with the problem, when a disk's master boot record cannot be read.
bool FindPartitions(const BackupFound& backup, std::vector<DiskFound>& disks, std::string& problem);

// The characters of a sector's field (code page 437) and its file-system
// type: the FAT12/16 or the FAT32 extended BPB's, or empty without either.
std::string SectorField(const uint8_t* bytes, int length);
std::string FileSystemField(const uint8_t* sector);
