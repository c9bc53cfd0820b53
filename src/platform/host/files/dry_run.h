// --dry-run: the whole dialogue, with the sector write and BOOTSEC.ORI kept
// in memory; at the end, what a real run would have changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "layout/boot_sector.h"

// What a dry run keeps (dry_run.cpp): the sector writes and the backup.
struct SectorChange {
    uint8_t drive;
    std::string diskPath;    // the disk named for that drive
    uint64_t offset;         // of the sector, in bytes from the start of the disk
    uint8_t before[BootSectorSize], after[BootSectorSize];
};
struct DryRunState {
    bool active = false;
    std::vector<SectorChange> changes;
    bool fileOpen = false;
    std::string fileName;    // the file a real run would have written
    uint32_t fileBytes = 0;
};

// --dry-run given: from here on nothing is written.
void DryRunStart();
bool DryRunActive();

// In place of a sector write: the disk's sector as it reads now and the
// bytes the write would have put there.
void DryRunNoteWrite(uint8_t drive, const std::string& diskPath, uint64_t offset, const uint8_t* before,
                     const uint8_t* after);

// BOOTSEC.ORI in a dry run: created, written and put in place in memory
// only; nothing deleted. Reads of existing files stay real.
bool DryRunFileInUse();
uint16_t DryRunFileCreate(const char* name);
uint16_t DryRunFileDelete(const char* name);
uint16_t DryRunFileReplace(const char* from, const char* to);
uint16_t DryRunFileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done);
uint16_t DryRunFileSize(uint32_t& size);
uint16_t DryRunFileClose();

// After the run: nothing in a real run; in a dry run, every byte that would
// have changed, with its offset on the disk and its old and new value.
void ShowDryRun(FILE* out);
