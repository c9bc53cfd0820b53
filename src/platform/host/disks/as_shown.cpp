// What the dialogue read of a disk, and the comparison before the write.
#include "platform/host/disks/as_shown.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "layout/backup_record.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"
#include "platform/host/files/dos_files.h"

namespace {
bool ReadAgain(const SectorChannel& channel, uint64_t lba, uint8_t* sector, const std::string& path,
               std::string& problem)
{
    std::string error;
    if (ChannelRead(channel, lba * 512, sector, 512, error))
        return true;
    problem = "cannot read sector " + std::to_string(lba) + " of " + path + " again: " + error +
              ": nothing was written";
    return false;
}

// The entry of the table shown that starts at that sector, or -1.
int PartitionAt(const SectorsShown& shown, uint64_t lba)
{
    for (int i = 0; i < PartitionEntryCount; ++i) {
        const uint8_t* entry = shown.table.data() + PartitionTableOffset + PartitionEntrySize * i;
        if (entry[EntryType] != EmptyPartitionType && LittleEndian32(entry + EntryFirstSector) == lba)
            return i;
    }
    return -1;
}

}  // namespace

bool BackupHolds(const uint8_t* sector)
{
    int fd = open(HostFilePath(BACKUP_FILE_NAME).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    uint8_t saved[512];
    bool holds = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && pread(fd, saved, 512, 0) == 512 &&
                 std::memcmp(saved, sector, 512) == 0;
    close(fd);
    return holds;
}
void NoteSectorRead(SectorsShown& shown, uint64_t lba, const uint8_t* sector)
{
    std::array<uint8_t, 512>& last = shown.lastRead[lba];
    std::memcpy(last.data(), sector, 512);
    if (lba == 0 && !shown.tableRead) {
        shown.table = last;
        shown.tableRead = true;
    }
}

bool TableAsShown(const SectorsShown& shown, const SectorChannel& channel, const std::string& path, std::string& problem)
{
    uint8_t now[512];
    if (!ReadAgain(channel, 0, now, path, problem))
        return false;
    // A table never shown is taken for one that changed: nothing can vouch for it.
    if (shown.tableRead && std::memcmp(now, shown.table.data(), 512) == 0)
        return true;
    problem = "the partition table of " + path + " changed since it was shown: nothing was written";
    return false;
}

bool BootSectorAsRead(const SectorsShown& shown, const SectorChannel& channel, uint64_t lba, const std::string& path,
                      std::string& problem)
{
    auto last = shown.lastRead.find(lba);
    if (last == shown.lastRead.end())
        return true;
    uint8_t now[512];
    if (!ReadAgain(channel, lba, now, path, problem))
        return false;
    if (std::memcmp(now, last->second.data(), 512) == 0)
        return true;
    int partition = PartitionAt(shown, lba);
    problem = "the boot sector of " +
              (partition >= 0 ? "partition " + std::to_string(partition) : "sector " + std::to_string(lba)) +
              " on " + path + " changed since it was read (a re-format?): nothing was written";
    if (BackupHolds(last->second.data()))
        problem += "; " + HostBackupShownName() + " holds the sector as it was read";
    return false;
}
