// The DOS file services on the host: one open file in the current directory,
// POSIX failures turned into DOS error numbers. A file that was written is
// flushed, with its directory entry, before its close reports success.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "platform/host/host_files.h"
#include "platform/host/cp437.h"

namespace {
int OpenFile = -1;
bool Written = false;

constexpr uint16_t DosFileNotFound = 2, DosPathNotFound = 3, DosTooManyFiles = 4,
                   DosAccessDenied = 5, DosInvalidHandle = 6;
constexpr uint16_t CriticalWriteProtect = 150, CriticalNotReady = 152, CriticalWriteFault = 160,
                   CriticalReadFault = 161, CriticalGeneral = 162;

uint16_t DosError(int error)
{
    switch (error) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return DosAccessDenied;
    case EBADF: return DosInvalidHandle;
    case EROFS: return CriticalWriteProtect;
    case ENXIO:
    case ENODEV: return CriticalNotReady;
    case EIO: return CriticalGeneral;
    default: return DosAccessDenied;
    }
}

// Names arrive in code page 437; the host's file names are UTF-8.
std::string HostName(const char* name) { return Utf8FromCp437(name); }

// DOS's read-only attribute is the missing owner-write bit here, so that a
// read-only file cannot be opened for writing even by root.
bool ReadOnly(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR);
}

uint16_t Open(const char* name, int flags)
{
    if (OpenFile >= 0)
        return DosTooManyFiles;
    std::string path = HostName(name);
    if (ReadOnly(path))
        return DosAccessDenied;
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return DosError(errno);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return DosAccessDenied;
    }
    OpenFile = fd;
    Written = false;
    return 0;
}
}  // namespace

uint16_t HostFileOpenExisting(const char* name) { return Open(name, O_RDWR); }
uint16_t HostFileCreate(const char* name) { return Open(name, O_RDWR | O_CREAT | O_TRUNC); }

uint16_t HostFileRead(uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t got = read(OpenFile, buffer + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EIO ? CriticalReadFault : DosError(errno);
        if (got == 0)
            break;
        done = static_cast<uint16_t>(done + got);
    }
    return 0;
}

uint16_t HostFileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t put = write(OpenFile, buffer + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == ENOSPC)
            break;   // DOS reports a full disk as a short count
        if (put < 0)
            return errno == EIO ? CriticalWriteFault : DosError(errno);
        done = static_cast<uint16_t>(done + put);
        Written = true;
    }
    return 0;
}

uint16_t HostFileSize(uint32_t& size)
{
    struct stat status;
    if (fstat(OpenFile, &status) != 0)
        return DosError(errno);
    size = status.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(status.st_size);
    return 0;
}

uint16_t HostFileClose()
{
    if (OpenFile < 0)
        return DosInvalidHandle;
    int fd = OpenFile;
    OpenFile = -1;
    uint16_t result = 0;
    if (Written && fsync(fd) != 0)
        result = CriticalWriteFault;
    if (close(fd) != 0 && result == 0)
        result = CriticalWriteFault;
    if (Written && result == 0) {
        int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0 || fsync(directory) != 0)
            result = CriticalWriteFault;
        if (directory >= 0)
            close(directory);
    }
    return result;
}

// As DOS would answer for a drive of that size: the smallest cluster that
// keeps the cluster count within 16 bits. The core caps 2 GiB and more.
void HostDriveFreeSpace(uint8_t, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    bytesPerSector = 512;
    struct statvfs status;
    unsigned long long freeBytes = 0;
    if (statvfs(".", &status) == 0)
        freeBytes = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
    unsigned long long clusters = freeBytes / 512;
    sectorsPerCluster = 1;
    while (clusters > 0xFFFF && sectorsPerCluster < 128) {
        sectorsPerCluster = static_cast<uint16_t>(sectorsPerCluster * 2);
        clusters /= 2;
    }
    freeClusters = static_cast<uint16_t>(clusters > 0xFFFF ? 0xFFFF : clusters);
}
