// The program's file services on the host. A file that is one of the disks
// named with --disk (the same device and inode, whatever its name) is never
// taken for the backup nor deleted.
#include "platform/platform.h"
#include "platform/host/host_disks.h"
#include "platform/host/host_files.h"

static uint16_t ApartFromTheDisks(uint16_t error)
{
    struct stat status;
    if (error == 0 && HostOpenFileStatus(status) && IsHostDisk(status)) {
        HostFileClose();
        return FileIsADisk;
    }
    return error;
}

uint16_t FileOpenExisting(const char* name) { return ApartFromTheDisks(HostFileOpenExisting(name)); }
uint16_t FileOpenForReading(const char* name) { return ApartFromTheDisks(HostFileOpenForReading(name)); }
uint16_t FileCreateNew(const char* name) { return HostFileCreateNew(name); }
// A disk under this name loses no name of its own either.
uint16_t FileDelete(const char* name)
{
    struct stat status;
    if (HostFileLinkStatus(name, status) && S_ISREG(status.st_mode) && IsHostDisk(status))
        return FileIsADisk;
    return HostFileDelete(name);
}
uint16_t FileReplace(const char* from, const char* to) { return HostFileReplace(from, to); }
void FileNameAsStored(char* name) { HostFileNameAsStored(name); }
uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done) { return HostFileRead(buffer, count, done); }
uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done) { return HostFileWrite(buffer, count, done); }
uint16_t FileSize(uint32_t& size) { return HostFileSize(size); }
uint16_t FileClose() { return HostFileClose(); }

void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    HostDriveFreeSpace(drive, sectorsPerCluster, freeClusters, bytesPerSector);
}
