// The program's file services on the host.
#include "platform/platform.h"
#include "platform/host/host_files.h"

uint16_t FileOpenExisting(const char* name) { return HostFileOpenExisting(name); }
uint16_t FileCreate(const char* name) { return HostFileCreate(name); }
uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done) { return HostFileRead(buffer, count, done); }
uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done) { return HostFileWrite(buffer, count, done); }
uint16_t FileSize(uint32_t& size) { return HostFileSize(size); }
uint16_t FileClose() { return HostFileClose(); }

void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    HostDriveFreeSpace(drive, sectorsPerCluster, freeClusters, bytesPerSector);
}
