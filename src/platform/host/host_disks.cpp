// Hard disks on the host: each --disk is opened once at start-up and its
// sectors are reached by CHS through the disk's geometry. A transfer
// outside the geometry or past the end fails, as the BIOS's would.
#include "platform/host/host_disks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "platform/host/host_disk_geometry.h"
#include "platform/platform.h"

namespace {
struct HostDisk {
    std::string path;
    int fd = -1;
    uint64_t bytes = 0;
    HostGeometry geometry;
    std::string source;      // how the geometry was found
};

std::vector<HostDisk> Disks;
int MissingDisk = -1;        // the lowest hard disk asked for that no --disk names

HostDisk* DiskOf(uint8_t drive)
{
    int index = drive - 0x80;
    if (index >= 0 && index < int(Disks.size()))
        return &Disks[index];
    if (index >= 0 && (MissingDisk < 0 || index < MissingDisk))
        MissingDisk = index;
    return nullptr;
}

bool ParseGeometry(const char* text, int& heads, int& sectorsPerTrack)
{
    char* end = nullptr;
    long h = std::strtol(text, &end, 10);
    if (end == text || *end != '/')
        return false;
    const char* s = end + 1;
    long spt = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || h < 1 || h > 255 || spt < 1 || spt > 63)
        return false;
    heads = int(h);
    sectorsPerTrack = int(spt);
    return true;
}

// Block devices are opened exclusively: the kernel refuses that while a
// file system on the device (or on one of its partitions) is mounted.
bool Open(HostDisk& disk, std::string& problem)
{
    struct stat info;
    if (stat(disk.path.c_str(), &info) != 0) {
        problem = "cannot open disk " + disk.path + ": " + std::strerror(errno);
        return false;
    }
    bool device = S_ISBLK(info.st_mode);
    if (!device && !S_ISREG(info.st_mode)) {
        problem = disk.path + " is neither a disk image file nor a block device";
        return false;
    }
    disk.fd = open(disk.path.c_str(), O_RDWR | O_CLOEXEC | (device ? O_EXCL : 0));
    if (disk.fd < 0 && device && errno == EBUSY) {
        problem = disk.path + " is in use, probably by a mounted file system: unmount it first";
        return false;
    }
    if (disk.fd < 0) {
        problem = "cannot open disk " + disk.path + " for reading and writing: " + std::strerror(errno);
        return false;
    }
    disk.bytes = uint64_t(info.st_size);
    if (device && ioctl(disk.fd, BLKGETSIZE64, &disk.bytes) != 0) {
        problem = "cannot get the size of " + disk.path + ": " + std::strerror(errno);
        return false;
    }
    if (disk.bytes < 512) {
        problem = disk.path + " is too small for a disk: " + std::to_string(disk.bytes) +
                  " bytes, less than one 512-byte sector";
        return false;
    }
    return true;
}

bool SettleGeometry(HostDisk& disk, const HostDiskOption& option, std::string& problem)
{
    if (option.heads) {
        disk.geometry = {option.heads, option.sectorsPerTrack};
        disk.source = "given with --geometry";
        return true;
    }
    uint8_t mbr[512];
    errno = 0;
    if (pread(disk.fd, mbr, 512, 0) != 512) {
        problem = "cannot read the first sector of " + disk.path + ": " +
                  (errno ? std::strerror(errno) : "short read");
        return false;
    }
    std::string reason;
    if (GeometryFromPartitionTable(mbr, disk.geometry, reason)) {
        disk.source = "from the partition table";
        return true;
    }
    disk.geometry = BiosTranslation(disk.bytes / 512);
    disk.source = "BIOS translation for the size; " + reason;
    return true;
}

// The disk and byte offset of a transfer, or null when no disk is there or
// the address lies outside its geometry or past its end.
HostDisk* Locate(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, off_t& offset)
{
    HostDisk* disk = DiskOf(drive);
    uint64_t lba;
    if (!disk || !LbaOfChs(disk->geometry, disk->bytes / 512, head, cylinder, sector, lba))
        return nullptr;
    offset = off_t(lba * 512);
    return disk;
}
}  // namespace

int ReadHostDiskOption(HostDiskOptions& options, int argc, char** argv, std::string& problem)
{
    std::string option = argv[0];
    if (option == "--show-geometry") {
        options.showGeometry = true;
        return 1;
    }
    if (option != "--disk" && option != "--geometry")
        return 0;
    if (argc < 2) {
        problem = option + " needs a value (see tessark --help)";
        return -1;
    }
    if (option == "--disk") {
        options.disks.emplace_back();
        options.disks.back().path = argv[1];
        return 2;
    }
    if (options.disks.empty()) {
        problem = "--geometry applies to the --disk before it, and there is none";
        return -1;
    }
    HostDiskOption& disk = options.disks.back();
    if (!ParseGeometry(argv[1], disk.heads, disk.sectorsPerTrack)) {
        problem = std::string("--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors "
                              "per track, not ") + argv[1];
        return -1;
    }
    return 2;
}

bool OpenHostDisks(const HostDiskOptions& options, std::string& problem)
{
    for (const HostDiskOption& option : options.disks) {
        Disks.emplace_back();
        Disks.back().path = option.path;
        if (!Open(Disks.back(), problem) || !SettleGeometry(Disks.back(), option, problem))
            return false;
    }
    return true;
}

void ShowHostDisks(FILE* out)
{
    if (Disks.empty())
        std::fprintf(out, "No hard disk is named: give disk images or block devices with --disk PATH.\n");
    for (size_t n = 0; n < Disks.size(); ++n) {
        const HostDisk& disk = Disks[n];
        const HostGeometry& g = disk.geometry;
        uint64_t sectors = disk.bytes / 512, cylinders = sectors / (uint64_t(g.heads) * g.sectorsPerTrack);
        std::fprintf(out, "hard disk %zu (BIOS drive %02zXh): %s\n", n, 0x80 + n, disk.path.c_str());
        std::fprintf(out, "  size:     %llu bytes, %llu sectors\n", (unsigned long long)disk.bytes,
                     (unsigned long long)sectors);
        std::fprintf(out, "  geometry: %llu cylinders, %d heads, %d sectors per track%s\n",
                     (unsigned long long)cylinders, g.heads, g.sectorsPerTrack,
                     cylinders > 1024 ? " (CHS reaches the first 1024 cylinders)" : "");
        std::fprintf(out, "  found:    %s\n", disk.source.c_str());
    }
}

void ShowHostDiskHint(FILE* out)
{
    if (MissingDisk < 0)
        return;
    if (Disks.empty())
        std::fprintf(out, "tessark: no hard disk is named: give a disk image or block device with "
                          "--disk PATH (see tessark --help)\n");
    else
        std::fprintf(out, "tessark: hard disk %d is not named: --disk PATH names hard disks 0, 1, ... "
                          "in order, and %zu %s named\n",
                     MissingDisk, Disks.size(), Disks.size() == 1 ? "is" : "are");
}

// Nothing to reset on a file; the call still notes a disk that is not named.
void DiskReset(uint8_t drive) { DiskOf(drive); }

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    off_t offset;
    HostDisk* disk = Locate(drive, head, cylinder, sector, offset);
    return disk && pread(disk->fd, buffer, 512, offset) == 512;
}

// Done only once the sector has reached the device, not just the page cache.
bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    off_t offset;
    HostDisk* disk = Locate(drive, head, cylinder, sector, offset);
    return disk && pwrite(disk->fd, buffer, 512, offset) == 512 && fsync(disk->fd) == 0;
}

bool DiskTestReady(uint8_t drive) { return DiskOf(drive) != nullptr; }

bool IsHostDisk(const struct stat& file)
{
    for (const HostDisk& disk : Disks) {
        struct stat status;
        if (disk.fd >= 0 && fstat(disk.fd, &status) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino)
            return true;
    }
    return false;
}
