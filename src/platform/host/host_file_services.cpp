// The program's file services on the host.
#include "platform/platform.h"
#include "platform/host/dry_run.h"
#include "platform/host/host_files.h"

// A dry run creates and writes files in memory only.
uint16_t FileOpenExisting(const char* name) { return HostFileOpenExisting(name); }
uint16_t FileCreate(const char* name) { return DryRunActive ? DryRunFileCreate(name) : HostFileCreate(name); }
uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done)
{
    if (DryRunFileInUse()) {
        done = 0;
        return 0;
    }
    return HostFileRead(buffer, count, done);
}
uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    return DryRunFileInUse() ? DryRunFileWrite(buffer, count, done) : HostFileWrite(buffer, count, done);
}
uint16_t FileSize(uint32_t& size) { return DryRunFileInUse() ? DryRunFileSize(size) : HostFileSize(size); }
uint16_t FileClose() { return DryRunFileInUse() ? DryRunFileClose() : HostFileClose(); }

void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    HostDriveFreeSpace(drive, sectorsPerCluster, freeClusters, bytesPerSector);
}
