// The end of the run: the ending the program set up, the refusal, the exit
// status.
#include "platform/host/exit/host_exit.h"

#include <cstdio>
#include <cstdlib>

namespace {
void (*Ending)() = nullptr;
std::string Refusal;   // why the run was refused, on standard error at the end
}  // namespace

void HostExitThrough(void (*ending)()) { Ending = ending; }

void HostExit(int code)
{
    if (Ending)
        Ending();
    std::fputs(Refusal.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

void HostRefuse(const std::string& reason)
{
    Refusal = "tessark: " + reason + "\n";
    HostExit(1);
}
