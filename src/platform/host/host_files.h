// DOS file semantics on POSIX files: one open file, DOS error numbers, a
// written file flushed with its directory entry before its close succeeds.
#pragma once

#include <cstdint>

uint16_t HostFileOpenExisting(const char* name);
uint16_t HostFileCreate(const char* name);
uint16_t HostFileRead(uint8_t* buffer, uint16_t count, uint16_t& done);
uint16_t HostFileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done);
uint16_t HostFileSize(uint32_t& size);
uint16_t HostFileClose();
void HostDriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                        uint16_t& bytesPerSector);
