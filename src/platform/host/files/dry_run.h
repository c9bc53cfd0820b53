// --dry-run: the whole dialogue, with the sector write and BOOTSEC.ORI kept
// in memory; at the end, what a real run would have changed.
#pragma once

#include <cstdint>
#include <cstdio>

// In place of a sector write: notes the bytes it would change. False where
// the real write would fail for want of such a sector.
bool DryRunWriteSector(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer);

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
