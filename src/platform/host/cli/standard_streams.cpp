// Started with `>&-`, a program's first open(2) returns descriptor 1, and
// everything printed lands in that file: here, on a disk's first sectors.
#include "platform/host/cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

bool OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself: the ones below are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return false;
        }
    }
    return true;
}
