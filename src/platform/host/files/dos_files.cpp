// The DOS file services on the host: one open file in the current directory
// (the backup's folder with --backup), POSIX failures turned into DOS error
// numbers. A file that was written is flushed before its close reports
// success; a replace flushes the folder.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include "platform/host/files/dos_files.h"
#include "layout/backup_record.h"
#include "platform/host/files/dos_errors.h"
#include "platform/host/terminal/cp437.h"
#include "platform/platform.h"

namespace {
HostFilesState Files;
HostFilesState& State() { return Files; }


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
    case EEXIST:
    case ENOTEMPTY: return DosAccessDenied;
    case EBADF: return DosInvalidHandle;
    case EXDEV: return DosNotSameDevice;
    case ELOOP: return FileNotRegular;
    case EROFS: return CriticalWriteProtect;
    case ENXIO:
    case ENODEV: return CriticalNotReady;
    case EIO: return CriticalGeneral;
    default: return DosAccessDenied;
    }
}

bool SameLetters(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

int DirectoryFlush(const std::string& folder)
{
    int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return -1;
    int result = fsync(directory);
    close(directory);
    return result;
}

bool SameState(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the listing is of the current directory as it is now.
bool ListingCurrent()
{
    struct stat here, held;
    return State().listing.fd >= 0 && stat(".", &here) == 0 && fstat(State().listing.fd, &held) == 0 &&
           SameState(here, held) && SameState(held, State().listing.seen);
}

bool ListDirectory()
{
    if (ListingCurrent())
        return true;
    if (State().listing.fd >= 0)
        close(State().listing.fd);
    State().listing = DirectoryListing{};
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int reading = fd < 0 ? -1 : dup(fd);
    DIR* directory = reading < 0 ? nullptr : fdopendir(reading);
    if (!directory) {
        if (reading >= 0)
            close(reading);
        if (fd >= 0)
            close(fd);
        return false;
    }
    while (dirent* entry = readdir(directory))
        State().listing.names.push_back(entry->d_name);
    closedir(directory);
    State().listing.fd = fd;
    fstat(fd, &State().listing.seen);
    return true;
}

// What the run itself did to a name, on a listing that was current before
// it (a bare name is in the listed folder); the listing is current again.
void NoteChange(bool wasCurrent, const std::string& path, bool named)
{
    if (!wasCurrent)
        return;
    if (path.find('/') == std::string::npos) {
        std::vector<std::string>& names = State().listing.names;
        names.erase(std::remove(names.begin(), names.end(), path), names.end());
        if (named)
            names.push_back(path);
    }
    fstat(State().listing.fd, &State().listing.seen);
}
}  // namespace

// The folder a path's file is in, where it is created and renamed.
std::string HostFileFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Names arrive in code page 437; the host's file names are UTF-8. With
// --backup, the backup's name is that path and the temporary file is the
// path with ".$$$" after it: in the same folder, so that the rename that
// puts it in place stays on one file system, and of no other backup's.
// Without it, a name that does not exist as spelled stands for a file
// whose name differs only in the case of its letters (a FAT file system
// mounted with lower-case names): the smallest such name, so that the
// choice does not depend on the order of the directory.
std::string HostFilePath(const char* name)
{
    if (!State().backupPath.empty() && std::strcmp(name, BACKUP_TEMPORARY_NAME) == 0)
        return State().backupPath + ".$$$";
    if (!State().backupPath.empty() && std::strcmp(name, BACKUP_FILE_NAME) == 0)
        return State().backupPath;
    std::string path = Utf8FromCp437(name);
    if (!State().backupPath.empty())
        return path;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 || errno != ENOENT)
        return path;
    if (!ListDirectory())
        return path;
    const std::string* found = nullptr;
    for (const std::string& entry : State().listing.names)
        if (SameLetters(entry.c_str(), path.c_str()) && (!found || *found > entry))
            found = &entry;
    return found ? *found : path;
}

namespace {
// The program's one open file from here on.
uint16_t Opened(int fd, bool writable)
{
    State().openFile = fd;
    State().writable = writable;
    State().written = false;
    return 0;
}

// Opens an existing regular file, never through a link. DOS's read-only
// attribute is the missing owner-write bit here, so that a read-only file
// cannot be opened for writing even by root. O_NONBLOCK keeps a FIFO put
// in the file's place from blocking the open; the file is checked to be
// the one that was looked at.
uint16_t Open(const char* name, bool writing, bool openWriting = true)
{
    if (State().openFile >= 0)
        return DosTooManyFiles;
    std::string path = HostFilePath(name);
    struct stat named;
    if (lstat(path.c_str(), &named) != 0)
        return DosError(errno);
    if (!S_ISREG(named.st_mode))
        return FileNotRegular;
    if (writing && (!(named.st_mode & S_IWUSR) || (!openWriting && access(path.c_str(), W_OK) != 0)))
        return DosAccessDenied;
    int fd = open(path.c_str(), (writing && openWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return DosError(errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        close(fd);
        return FileNotRegular;
    }
    return Opened(fd, writing);
}
}  // namespace

void HostFilesUseBackupPath(const std::string& path) { State().backupPath = path; }

// As the file is named in the folder: a bootsec.ori there is the backup.
std::string HostBackupShownName() { return HostFilePath(BACKUP_FILE_NAME); }


uint16_t HostFileOpenExisting(const char* name) { return Open(name, true); }
uint16_t HostFileOpenForReading(const char* name) { return Open(name, false); }
uint16_t HostFileOpenAsForWriting(const char* name) { return Open(name, true, false); }

// A new file only: nothing that is there, a link least of all, is opened.
uint16_t HostFileCreateNew(const char* name)
{
    if (State().openFile >= 0)
        return DosTooManyFiles;
    std::string path = HostFilePath(name);
    bool listed = ListingCurrent();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? DosFileExists : DosError(errno);
    NoteChange(listed, path, true);
    return Opened(fd, true);
}

// unlink(2) removes a link itself, never its target. A read-only file is
// refused, as DOS refuses one with the read-only attribute.
uint16_t HostFileDelete(const char* name)
{
    std::string path = HostFilePath(name);
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !(status.st_mode & S_IWUSR))
        return DosAccessDenied;
    bool listed = ListingCurrent();
    if (unlink(path.c_str()) != 0)
        return DosError(errno);
    NoteChange(listed, path, false);
    return 0;
}

bool HostFileNamed(const char* name)
{
    struct stat status;
    return HostFileLinkStatus(name, status);
}

bool HostFileLinkStatus(const char* name, struct stat& status) { return lstat(HostFilePath(name).c_str(), &status) == 0; }

// rename(2) replaces the directory entry `to` (a link there is replaced,
// its target untouched) in one step; the flush of the directory makes the
// new entry last.
uint16_t HostFileReplace(const char* from, const char* to)
{
    std::string source = HostFilePath(from), target = HostFilePath(to);
    bool listed = ListingCurrent();
    if (rename(source.c_str(), target.c_str()) != 0)
        return DosError(errno);
    NoteChange(listed, source, false);
    NoteChange(listed, target, true);
    if (DirectoryFlush(HostFileFolder(target)) != 0)
        return CriticalWriteFault;
    return 0;
}

// The --backup path is checked at start-up to fit the buffer and code page 437.
void HostFileNameAsStored(char* name)
{
    std::string stored = Cp437FromUtf8(HostFilePath(name));
    if (!State().backupPath.empty() && std::strcmp(name, BACKUP_FILE_NAME) == 0 && stored.size() < FileNameBufferSize)
        std::memcpy(name, stored.c_str(), stored.size() + 1);
    else if (stored.size() == std::strlen(name))
        std::memcpy(name, stored.data(), stored.size());
}

bool HostOpenFileStatus(struct stat& status) { return State().openFile >= 0 && fstat(State().openFile, &status) == 0; }

uint16_t HostFileRead(uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t got = read(State().openFile, buffer + done, count - done);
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

// A file opened for reading only refuses a write, as DOS does.
uint16_t HostFileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    if (State().openFile < 0)
        return DosInvalidHandle;
    if (!State().writable)
        return DosAccessDenied;
    while (done < count) {
        ssize_t put = write(State().openFile, buffer + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == ENOSPC)
            break;   // DOS reports a full disk as a short count
        if (put < 0)
            return errno == EIO ? CriticalWriteFault : DosError(errno);
        done = static_cast<uint16_t>(done + put);
        State().written = true;
    }
    return 0;
}

uint16_t HostFileSize(uint32_t& size)
{
    struct stat status;
    if (fstat(State().openFile, &status) != 0)
        return DosError(errno);
    size = status.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(status.st_size);
    return 0;
}

uint16_t HostFileClose()
{
    if (State().openFile < 0)
        return DosInvalidHandle;
    int fd = State().openFile;
    State().openFile = -1;
    uint16_t result = 0;
    if (State().written && fsync(fd) != 0)
        result = CriticalWriteFault;
    if (close(fd) != 0 && result == 0)
        result = CriticalWriteFault;
    return result;
}

// The file system the backup goes to, as DOS would answer for a drive of
// that size: the smallest cluster that keeps the cluster count within 16
// bits. The core caps 2 GiB and more.
void HostDriveFreeSpace(uint8_t, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    bytesPerSector = 512;
    struct statvfs status;
    unsigned long long freeBytes = 0;
    // A folder that is not there is the create's failure, not the space's:
    // its nearest existing parent tells the space.
    std::string folder = HostFileFolder(HostFilePath(BACKUP_FILE_NAME));
    int result;
    while ((result = statvfs(folder.c_str(), &status)) != 0 && errno == ENOENT && folder != "." && folder != "/")
        folder = HostFileFolder(folder);
    if (result == 0)
        freeBytes = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
    unsigned long long clusters = freeBytes / 512;
    sectorsPerCluster = 1;
    while (clusters > 0xFFFF && sectorsPerCluster < 128) {
        sectorsPerCluster = static_cast<uint16_t>(sectorsPerCluster * 2);
        clusters /= 2;
    }
    freeClusters = static_cast<uint16_t>(clusters > 0xFFFF ? 0xFFFF : clusters);
}
