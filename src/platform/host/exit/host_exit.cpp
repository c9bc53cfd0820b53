// The end of the run: the ending the program set up, the refusal, the exit
// status.
#include "platform/host/exit/host_exit.h"

#include <cstdio>
#include <cstdlib>

namespace {
int (*Ending)(int code) = nullptr;
std::string Refusal;   // why the run was refused, on standard error at the end
}  // namespace

void HostExitThrough(int (*ending)(int code)) { Ending = ending; }

void HostExit(int code)
{
    if (Ending)
        code = Ending(code);
    std::fputs(Refusal.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

void HostRefuse(const std::string& reason)
{
    Refusal = "tessark: " + reason + "\n";
    HostExit(1);
}
