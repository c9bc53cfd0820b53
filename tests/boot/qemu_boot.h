// Booting a disk image in QEMU (no display) on one of two independent PC
// BIOSes and watching the boot: the debug console (port E9h), the text page
// and the exit status.
#pragma once

#include <string>
#include <vector>

#include "boot/boot_images.h"

enum class QemuBios {
    SeaBios,   // QEMU's own
    Bochs,     // Debian's bochsbios, with the VGA BIOS from vgabios
};

const char* Describe(QemuBios bios);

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

// Boots `image` with the BIOS geometry `geometry` (for the Bochs BIOS and
// more than 16 heads the image is lengthened first); the QEMU files go into
// `directory`, which must have a short path (it holds a Unix socket). A
// `secondImage` becomes the second hard disk (81h), with the same geometry.
QemuBoot BootInQemu(const std::string& image, const DiskGeometry& geometry,
                    const std::string& directory, QemuBios bios = QemuBios::SeaBios,
                    int timeLimitMs = 10000, const std::string& secondImage = "");
