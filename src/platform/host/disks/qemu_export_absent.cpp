// A tessark built without libnbd's headers: images in QEMU's formats are
// refused, and nothing of qemu-nbd is ever started.
#include "platform/host/disks/qemu_export.h"

// Stands in for the export functions with the same signatures: both ways to start an export yield
// null and a reason, so callers take their ordinary failure path and hold no QemuExport to pass
// on.
bool QemuExportsAvailable(const std::string&, std::string& missing)
{
    // Left empty because no package the user could install would change this build.
    missing.clear();
    return false;
}

QemuExport* StartQemuExport(const std::string&, const std::string&, QemuAccess, std::string& problem)
{
    problem = "this tessark was built without QEMU's formats";
    return nullptr;
}

QemuExport* LaunchQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                             std::string& problem)
{
    // Fails already at the launch, with the same reason, so a caller need not reach
    // ConnectQemuExport to learn it.
    return StartQemuExport(path, format, access, problem);
}

bool ConnectQemuExport(QemuExport*& disk, std::string& problem)
{
    disk = nullptr;
    problem = "this tessark was built without QEMU's formats";
    return false;
}

uint64_t QemuExportBytes(const QemuExport&) { return 0; }

bool QemuExportRead(QemuExport&, uint64_t, void*, size_t, std::string& error)
{
    error = "no QEMU formats";
    return false;
}

SectorWriteResult QemuExportWriteSector(QemuExport&, uint64_t, const uint8_t*, std::string& error)
{
    error = "no QEMU formats";
    return SectorWriteResult::WriteFailed;
}

std::vector<QemuFile> QemuExportFiles(const QemuExport&) { return {}; }

bool QemuExportHoldsFile(const QemuExport&, const struct stat&) { return false; }

void EndQemuExportsNow() {}

// True although the pid is not kept, so ForgetQemuHelper has nothing to take out.
bool RememberQemuHelper(pid_t) { return true; }

void ForgetQemuHelper(pid_t) {}

bool FinishQemuExport(QemuExport*& disk, std::string&)
{
    disk = nullptr;
    // With no qemu-nbd there is no exit status to report, so `problem` stays untouched.
    return true;
}
