// QEMU's raw-file locking (block/file-posix.c): one lock byte per block
// permission at 100 + bit ("I use it") and one at 200 + bit ("I do not
// share it"), all shared read locks. A program conflicts with another when
// it wants a permission the other does not share, or does not share one
// the other uses; each side finds out by testing for an exclusive lock.
#include "platform/host/disks/locks.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>

namespace {
constexpr off_t UsesBase = 100, UnsharesBase = 200;

// The permission bits, as QEMU numbers them.
struct Permission {
    int bit;
    const char* name;   // as QEMU's own messages name it
};
constexpr Permission Read{0, "consistent read"}, Write{1, "write"}, WriteUnchanged{2, "write unchanged"},
    Resize{3, "resize"};
constexpr Permission All[] = {Read, Write, WriteUnchanged, Resize};

struct Wants {
    unsigned uses, shares;
};

// What a QEMU with a writable raw disk takes, and what a reader takes.
Wants For(DiskAccess access)
{
    unsigned read = 1u << Read.bit, write = 1u << Write.bit, unchanged = 1u << WriteUnchanged.bit,
             resize = 1u << Resize.bit;
    if (access == DiskAccess::Write)
        return {read | write, read | unchanged | resize};
    return {read, read | write | unchanged | resize};
}

int LockByte(int fd, off_t at, short type, int command)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(fd, command, &lock) == 0 ? (command == F_OFD_GETLK ? lock.l_type : 0) : -1;
}

bool Unsupported(int error) { return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP; }

// The locks of `wants` taken, then tested; `held` false when the file
// system has no such locks (then it counts as free).
bool LockWith(int fd, Wants wants, bool& held, std::string& conflict)
{
    held = false;
    for (const Permission& p : All) {
        bool uses = wants.uses & 1u << p.bit, unshares = !(wants.shares & 1u << p.bit);
        if ((uses && LockByte(fd, UsesBase + p.bit, F_RDLCK, F_OFD_SETLK) != 0) ||
            (unshares && LockByte(fd, UnsharesBase + p.bit, F_RDLCK, F_OFD_SETLK) != 0)) {
            if (Unsupported(errno))
                return true;
            conflict = std::string("another program holds it (its \"") + p.name + "\" lock, as QEMU takes it)";
            return false;
        }
    }
    // Taking ours first and testing second leaves no moment in which two
    // programs both find the other absent.
    for (const Permission& p : All) {
        bool uses = wants.uses & 1u << p.bit, shares = wants.shares & 1u << p.bit;
        int unsharedByOther = uses ? LockByte(fd, UnsharesBase + p.bit, F_WRLCK, F_OFD_GETLK) : F_UNLCK;
        int usedByOther = !shares ? LockByte(fd, UsesBase + p.bit, F_WRLCK, F_OFD_GETLK) : F_UNLCK;
        if (unsharedByOther < 0 || usedByOther < 0) {
            if (Unsupported(errno))
                return true;
            conflict = std::string("its locks cannot be tested: ") + std::strerror(errno);
            return false;
        }
        if (unsharedByOther != F_UNLCK || usedByOther != F_UNLCK) {
            conflict = std::string("another program has it open and holds a \"") + p.name +
                       "\" lock on it (a running QEMU or another tessark, for instance)";
            return false;
        }
    }
    held = true;
    return true;
}
}  // namespace

bool LockLikeQemu(int fd, DiskAccess access, std::string& conflict)
{
    bool held;
    return LockWith(fd, For(access), held, conflict);
}

bool HoldLikeQemuReader(int fd)
{
    unsigned read = 1u << Read.bit, unchanged = 1u << WriteUnchanged.bit;
    bool held;
    std::string conflict;
    if (LockWith(fd, {read, read | unchanged}, held, conflict) && held)
        return true;
    UnlockLikeQemu(fd);
    return false;
}

void UnlockLikeQemu(int fd)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = UsesBase;
    lock.l_len = UnsharesBase + 8 - UsesBase;
    fcntl(fd, F_OFD_SETLK, &lock);
}
