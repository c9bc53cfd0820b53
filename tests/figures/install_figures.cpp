// Prints the BIOS disk calls of a scripted full install on an OSR2-like
// disk, in-process and by TESSARK.COM in the PC emulator: the dialogue
// needs the MBR, one probe per non-empty partition, the chosen sector and
// one write, each after a reset unless -NORESET.
#include <chrono>
#include <cstdio>
#include "support/disk_fixtures.h"

namespace {
void Show(const char* run, const Scenario& scenario, Outcome (*runner)(const Scenario&))
{
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = runner(scenario);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.failure.empty()) {
        std::printf("   %-12s %-9s %s\n", run, scenario.name.c_str(), outcome.failure.c_str());
        return;
    }
    std::printf("   %-12s %-9s reads %d, writes %d, resets %d, drive tests %d; exit %d; %.3f s\n", run,
                scenario.name.c_str(), outcome.Count(0x02), outcome.Count(0x03), outcome.Count(0x00),
                outcome.Count(0x10), outcome.exitCode, seconds);
}

Outcome InProcessRun(const Scenario& scenario) { return RunInProcess(scenario); }
}  // namespace

int main()
{
    Osr2Disk disk;
    Scenario install;
    install.name = "install";
    install.keys = Keys("c\ryy");
    install.disks = {disk.Make()};
    Scenario noReset = install;
    noReset.name = "-NORESET";
    noReset.arguments = {"-NORESET"};
    std::printf("== BIOS disk calls of a scripted install (two partitions, two empty slots)\n");
    for (const Scenario* scenario : {&install, &noReset}) {
        Show("in-process", *scenario, InProcessRun);
        Show("TESSARK.COM", *scenario, RunDosProgram);
    }
}
