// The program's file services on the host. A file the host will not touch
// ends the run here, before the dialogue goes on: a backup (or temporary
// file) that is a symbolic link or not a regular file is never opened, and
// one of the disks named with --disk (the same device and inode, whatever
// its name), or a file QEMU reads one of them from, is never taken for the
// backup nor deleted. A planted link as
// the temporary file is only deleted, as any stale one. Every such call
// comes before the disk's only write. A dry run creates, writes, deletes
// and renames nothing: those calls go to its record in memory; reads stay
// real, and a file a real run opens for writing is opened for reading only.
#include <string>
#include "platform/platform.h"
#include "platform/host/files/dry_run.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/exit/host_exit.h"

[[noreturn]] static void RefuseFile(const char* name, const std::string& what)
{
    HostRefuse(HostFilePath(name) + " " + what + ": tessark leaves it as it is; nothing was written to the disk");
}

[[noreturn]] static void RefuseDisk(const char* name, const std::string& disk)
{
    RefuseFile(name, HostFilePath(name) == disk ? "is one of the disks named with --disk"
                                                : "is the disk " + disk + " under another name");
}

[[noreturn]] static void RefusePartOfDisk(const char* name, const std::string& disk)
{
    RefuseFile(name, "is a file of the disk " + disk + " (QEMU reads the disk from it: a backing file or an extent)");
}

static uint16_t Opened(const char* name, uint16_t error)
{
    struct stat status;
    if (error == FileNotRegular) {
        bool named = HostFileLinkStatus(name, status);
        RefuseFile(name, named && S_ISLNK(status.st_mode)  ? "is a symbolic link, not a regular file"
                         : named && S_ISDIR(status.st_mode) ? "is a folder, not a regular file"
                                                            : "is not a regular file");
    }
    if (error == 0 && HostOpenFileStatus(status)) {
        if (const char* disk = HostDiskOfFile(status)) {
            HostFileClose();
            RefuseDisk(name, disk);
        }
        if (const char* disk = HostDiskReadingFile(status)) {
            HostFileClose();
            RefusePartOfDisk(name, disk);
        }
    }
    return error;
}

uint16_t FileOpenExisting(const char* name)
{
    return Opened(name, DryRunActive() ? HostFileOpenAsForWriting(name) : HostFileOpenExisting(name));
}
uint16_t FileOpenForReading(const char* name) { return Opened(name, HostFileOpenForReading(name)); }
uint16_t FileCreateNew(const char* name) { return DryRunActive() ? DryRunFileCreate(name) : HostFileCreateNew(name); }
// A disk under this name loses no name of its own either.
uint16_t FileDelete(const char* name)
{
    struct stat status;
    if (HostFileLinkStatus(name, status) && S_ISREG(status.st_mode)) {
        if (const char* disk = HostDiskOfFile(status))
            RefuseDisk(name, disk);
        if (const char* disk = HostDiskReadingFile(status))
            RefusePartOfDisk(name, disk);
    }
    return DryRunActive() ? DryRunFileDelete(name) : HostFileDelete(name);
}
uint16_t FileReplace(const char* from, const char* to)
{
    return DryRunActive() ? DryRunFileReplace(from, to) : HostFileReplace(from, to);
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
