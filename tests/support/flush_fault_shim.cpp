// A disk whose flush fails, played under a program through LD_PRELOAD as
// the kernel plays it: a write to the disk named by TESSARK_FAULT_DISK
// reaches only the page cache, the first flush after it fails with EIO
// (later ones succeed, as the kernel reports a writeback error once), the
// disk keeps what it had, and the cache keeps the new bytes, which every
// buffered read of the disk sees. A read with O_DIRECT reaches the disk
// itself; TESSARK_FAULT_DIRECT=refused plays a file system that refuses
// O_DIRECT at the open (EINVAL, as tmpfs did before Linux 6.6), =fails a
// disk whose direct read fails too (EIO).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {
template <typename Call>
Call Next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

struct Cache {
    std::mutex lock;
    std::map<off_t, unsigned char> bytes;   // written and not on the disk
    bool unflushed = false;
};
Cache& TheCache()
{
    static Cache* cache = new Cache;   // never destroyed: calls may come after exit's destructors
    return *cache;
}

// Whether the descriptor (or, for an open, the path) is the disk.
bool IsDisk(const struct stat& status)
{
    const char* disk = std::getenv("TESSARK_FAULT_DISK");
    struct stat wanted;
    if (!disk || stat(disk, &wanted) != 0)
        return false;
    if (S_ISBLK(wanted.st_mode))
        return S_ISBLK(status.st_mode) && status.st_rdev == wanted.st_rdev;
    return status.st_dev == wanted.st_dev && status.st_ino == wanted.st_ino;
}
bool IsDisk(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && IsDisk(status);
}
bool Direct(int fd) { return (fcntl(fd, F_GETFL) & O_DIRECT) != 0; }
bool DirectMode(const char* mode)
{
    const char* set = std::getenv("TESSARK_FAULT_DIRECT");
    return set && std::strcmp(set, mode) == 0;
}

bool RefusedOpen(int dirfd, const char* path, int flags)
{
    struct stat status;
    if (!(flags & O_DIRECT) || !DirectMode("refused") || fstatat(dirfd, path, &status, 0) != 0 || !IsDisk(status))
        return false;
    errno = EINVAL;
    return true;
}

ssize_t Read(int fd, void* buffer, size_t count, off_t offset)
{
    static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    if (!IsDisk(fd))
        return next(fd, buffer, count, offset);
    if (Direct(fd)) {
        if (DirectMode("fails")) {
            errno = EIO;
            return -1;
        }
        return next(fd, buffer, count, offset);
    }
    ssize_t got = next(fd, buffer, count, offset);
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (auto at = cache.bytes.lower_bound(offset); got > 0 && at != cache.bytes.end() && at->first < offset + got; ++at)
        static_cast<unsigned char*>(buffer)[at->first - offset] = at->second;
    return got;
}

ssize_t Write(int fd, const void* bytes, size_t count, off_t offset)
{
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (!IsDisk(fd) || Direct(fd))
        return next(fd, bytes, count, offset);
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (size_t i = 0; i < count; ++i)
        cache.bytes[offset + off_t(i)] = static_cast<const unsigned char*>(bytes)[i];
    cache.unflushed = true;
    return ssize_t(count);
}

int Flush(int fd, const char* name)
{
    if (IsDisk(fd)) {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> hold(cache.lock);
        if (cache.unflushed) {
            cache.unflushed = false;
            errno = EIO;
            return -1;
        }
    }
    return Next<int (*)(int)>(name)(fd);
}

int Open(int dirfd, const char* path, int flags, mode_t mode, const char* name)
{
    if (RefusedOpen(dirfd, path, flags))
        return -1;
    return Next<int (*)(int, const char*, int, mode_t)>(name)(dirfd, path, flags, mode);
}
}  // namespace

extern "C" {
ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return Read(fd, buffer, count, offset); }
ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return Read(fd, buffer, count, offset); }
ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) { return Write(fd, bytes, count, offset); }
ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) { return Write(fd, bytes, count, offset); }
int fsync(int fd) { return Flush(fd, "fsync"); }
int fdatasync(int fd) { return Flush(fd, "fdatasync"); }

#define MODE_ARGUMENT                              \
    mode_t mode = 0;                               \
    if (flags & (O_CREAT | O_TMPFILE)) {           \
        va_list more;                              \
        va_start(more, flags);                     \
        mode = mode_t(va_arg(more, int));          \
        va_end(more);                              \
    }
int open(const char* path, int flags, ...)
{
    MODE_ARGUMENT
    if (RefusedOpen(AT_FDCWD, path, flags))
        return -1;
    return Next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...)
{
    MODE_ARGUMENT
    if (RefusedOpen(AT_FDCWD, path, flags))
        return -1;
    return Next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...)
{
    MODE_ARGUMENT
    return Open(dirfd, path, flags, mode, "openat");
}
int openat64(int dirfd, const char* path, int flags, ...)
{
    MODE_ARGUMENT
    return Open(dirfd, path, flags, mode, "openat64");
}
}
