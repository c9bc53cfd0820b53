// The lease is given back at once: while it stands, another program's open
// of the file waits for it (up to /proc/sys/fs/lease-break-time).
#include "platform/host/disks/sole_opener.h"

#include <fcntl.h>
#include <csignal>
#include <cerrno>

Openers OpenersOf(int fd)
{
    // A lease's break is signalled with SIGIO, whose default ends the program.
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGIO, &ignore, &before);
    Openers openers = Openers::CannotTell;
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        // One that opened the file since the lease was granted broke it and
        // waits for the release: it has the file open.
        openers = fcntl(fd, F_GETLEASE) == F_WRLCK ? Openers::OnlyUs : Openers::Others;
        fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        openers = Openers::Others;
    }
    sigaction(SIGIO, &before, nullptr);
    return openers;
}
