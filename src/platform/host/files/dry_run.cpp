// What a dry run keeps instead of writing, and its report.
#include "platform/host/files/dry_run.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "layout/boot_sector.h"
#include "platform/host/files/dos_errors.h"
#include "platform/host/files/dos_files.h"
#include "platform/platform.h"

namespace {
DryRunState DryRun;
DryRunState& State() { return DryRun; }
}  // namespace

void DryRunStart() { State().active = true; }
bool DryRunActive() { return State().active; }

void DryRunNoteWrite(uint8_t drive, const std::string& diskPath, uint64_t offset, const uint8_t* before,
                     const uint8_t* after)
{
    SectorChange change{drive, diskPath, offset, {}, {}};
    std::memcpy(change.before, before, BootSectorSize);
    std::memcpy(change.after, after, BootSectorSize);
    State().changes.push_back(change);
}

bool DryRunFileInUse() { return State().fileOpen; }

// Fails where the real create would: a folder that cannot take a new file
// (or is not there), or something of that name that is not a regular file.
uint16_t DryRunFileCreate(const char* name)
{
    std::string path = HostFilePath(name);
    struct stat status;
    if (access(HostFileFolder(path).c_str(), W_OK) != 0)
        return errno == EROFS ? CriticalWriteProtect : DosAccessDenied;
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return DosAccessDenied;
    State().fileOpen = true;
    State().fileBytes = 0;
    return 0;
}

// Nothing is deleted: the file a real run would delete is left as it is.
uint16_t DryRunFileDelete(const char* name)
{
    return HostFileNamed(name) ? 0 : DosFileNotFound;
}

// The file created in memory takes the name `to` in the record only.
uint16_t DryRunFileReplace(const char*, const char* to)
{
    State().fileName = HostFilePath(to);
    return 0;
}

uint16_t DryRunFileWrite(const uint8_t*, uint16_t count, uint16_t& done)
{
    done = count;
    State().fileBytes += count;
    return 0;
}

uint16_t DryRunFileSize(uint32_t& size)
{
    size = State().fileBytes;
    return 0;
}

uint16_t DryRunFileClose()
{
    State().fileOpen = false;
    return 0;
}

void ShowDryRun(FILE* out)
{
    if (!State().active)
        return;
    std::fprintf(out, "\nDry run: nothing was written.\n");
    if (!State().fileName.empty())
        std::fprintf(out, "A real run would have written %s (%u bytes)%s.\n", State().fileName.c_str(), unsigned(State().fileBytes),
                     State().fileName.find('/') == std::string::npos ? " in the current directory" : "");
    if (State().changes.empty())
        std::fprintf(out, "The run ended before a sector write.\n");
    for (const SectorChange& change : State().changes) {
        int changed = 0;
        for (int i = 0; i < BootSectorSize; ++i)
            changed += change.before[i] != change.after[i];
        std::fprintf(out, "A real run would write the sector at byte %llu of hard disk %d (%s), changing %d %s%s\n",
                     (unsigned long long)change.offset, change.drive - 0x80, change.diskPath.c_str(),
                     changed, changed == 1 ? "byte" : "bytes", changed ? ":" : ".");
        if (changed)
            std::fprintf(out, "      offset  old  new   (offsets in decimal, values in hexadecimal)\n");
        for (int i = 0; i < BootSectorSize; ++i)
            if (change.before[i] != change.after[i])
                std::fprintf(out, "  %10llu   %02X   %02X\n", (unsigned long long)(change.offset + i),
                             change.before[i], change.after[i]);
    }
}
