// QEMU's own check of an image's tables (qemu-img check), for a run that
// may write: a table that contradicts itself sends a write through QEMU to
// places nobody asked for, and only the format's checker sees it.
#pragma once

#include <sys/types.h>
#include <string>
#include "platform/host/images/image_format.h"

enum class QemuCheckResult {
    Sound,       // no errors (leaked clusters are none), or the format has no check
    Damaged,     // errors, or a check that could not finish: `problem` says so
    Unchecked,   // no qemu-img to ask: `problem` is a line for the user
};

// Runs `qemu-img check --output=json` on the image in QEMU's format
// `format.qemuFormat`. Damaged comes with the refusal in the program's
// words, QEMU's own lines and the qemu-img command that helps.
QemuCheckResult CheckWithQemu(const std::string& path, const ImageFormat& format, std::string& problem);
// The same in two halves, so that the check runs while other work goes
// on: a check started must be finished, which waits for qemu-img.
struct QemuCheck {
    pid_t child = -1;
    int out = -1, err = -1;
    int error = 0;   // what kept qemu-img from starting
};
QemuCheck StartQemuCheck(const std::string& path, const ImageFormat& format);
QemuCheckResult FinishQemuCheck(QemuCheck& check, const std::string& path, const ImageFormat& format,
                                std::string& problem);
