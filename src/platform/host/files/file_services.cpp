// The program's file services on the host. A file that is one of the disks
// named with --disk (the same device and inode, whatever its name) is never
// taken for the backup nor deleted. A dry run creates, writes, deletes and
// renames nothing: those calls go to its record in memory; reads stay real,
// and a file a real run opens for writing is opened for reading only.
#include "platform/platform.h"
#include "platform/host/files/dry_run.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/dos_files.h"

static uint16_t ApartFromTheDisks(uint16_t error)
{
    struct stat status;
    if (error == 0 && HostOpenFileStatus(status) && IsHostDisk(status)) {
        HostFileClose();
        return FileIsADisk;
    }
    return error;
}

uint16_t FileOpenExisting(const char* name)
{
    return ApartFromTheDisks(DryRunActive ? HostFileOpenAsForWriting(name) : HostFileOpenExisting(name));
}
uint16_t FileOpenForReading(const char* name) { return ApartFromTheDisks(HostFileOpenForReading(name)); }
uint16_t FileCreateNew(const char* name) { return DryRunActive ? DryRunFileCreate(name) : HostFileCreateNew(name); }
// A disk under this name loses no name of its own either.
uint16_t FileDelete(const char* name)
{
    struct stat status;
    if (HostFileLinkStatus(name, status) && S_ISREG(status.st_mode) && IsHostDisk(status))
        return FileIsADisk;
    return DryRunActive ? DryRunFileDelete(name) : HostFileDelete(name);
}
uint16_t FileReplace(const char* from, const char* to)
{
    return DryRunActive ? DryRunFileReplace(from, to) : HostFileReplace(from, to);
}
void FileNameAsStored(char* name) { HostFileNameAsStored(name); }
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
