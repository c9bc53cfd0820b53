// The only way to a hard disk: one sector by CHS through the BIOS. Each
// read and write leaves 0 (done) or 255 (failed) in DiskStatus.
#pragma once

#include <stdint.h>

bool DiskReady(uint8_t hardDisk);   // test drive ready; no reset, DiskStatus untouched
void ReadSector(uint8_t hardDisk, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer);
void WriteSector(uint8_t hardDisk, uint8_t head, uint8_t cylinder, uint8_t sector);  // BootTemplate
// Before anything is saved or written: the platform holds the chosen
// partition's CHS start against its entry's LBA start, and ends the run
// when they name different sectors.
void CheckChosenPartitionStart();
// The chosen partition's first sector on the disk in use into the buffer.
void ReadChosenSector(uint8_t* buffer);
// The chosen partition's first sector into buffer A. One that cannot be
// read ends the run: nothing of it may be saved, merged or compared.
void ReadChosenPartition();
