// The one session of the program.
#include "platform/host/session.h"

HostSession& Host()
{
    static HostSession session;
    return session;
}
