// Booting a disk image in QEMU (SeaBIOS, no display) and watching the boot:
// the debug console (port E9h), the text page and the exit status.
#pragma once

#include <string>
#include <vector>

#include "boot/boot_images.h"

enum class QemuEnd {
    Reported,       // the stand-in boot file reported and ended QEMU
    Message,        // the text page showed the boot sector's message
    Timeout,        // neither within the time limit
    Failed,         // QEMU could not start or ended otherwise
};

struct QemuBoot {
    QemuEnd end = QemuEnd::Failed;
    int exitStatus = -1;
    std::string debugOutput;             // everything written to port E9h
    std::vector<std::string> screen;     // 25 rows, blanks trimmed on the right
    bool waitedForKey = false;           // still waiting, screen unchanged, a while later
    bool rebootedAfterKey = false;       // the MBR started again after a key press
    std::string problem;                 // why Failed
};

const char* Describe(QemuEnd end);

// Boots `image` with the BIOS geometry `geometry`; the QEMU files go into
// `directory`, which must have a short path (it holds a Unix socket).
QemuBoot BootInQemu(const std::string& image, const DiskGeometry& geometry,
                    const std::string& directory, int timeLimitMs = 10000);
