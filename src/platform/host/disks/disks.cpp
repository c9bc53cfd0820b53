// Hard disks on the host: each --disk is opened read-only at start-up and
// its sectors are reached by CHS through the disk's geometry. A transfer
// outside the geometry or past the end fails, as the BIOS's would. The one
// write opens the disk a second time, for writing, and checks it again.
#include "platform/host/disks/disks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "layout/backup_record.h"
#include "platform/host/files/dry_run.h"
#include "platform/host/disks/as_shown.h"
#include "platform/host/disks/geometry.h"
#include "platform/host/disks/in_use.h"
#include "platform/host/disks/locks.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/disks/geometry_witnesses.h"
#include "platform/host/disks/partition_start.h"
#include "platform/host/disks/sector_write.h"
#include "platform/host/disks/image_format.h"
#include "platform/host/session.h"
#include "platform/platform.h"

namespace {
HostDisksState& State() { return Host().disks; }

HostDisk* DiskOf(uint8_t drive)
{
    int index = drive - 0x80;
    if (index >= 0 && index < int(State().disks.size()))
        return &State().disks[index];
    if (index >= 0 && (State().missingDisk < 0 || index < State().missingDisk))
        State().missingDisk = index;
    return nullptr;
}

bool SizeOf(int fd, const struct stat& info, uint64_t& bytes)
{
    bytes = uint64_t(info.st_size);
    return !S_ISBLK(info.st_mode) || ioctl(fd, BLKGETSIZE64, &bytes) == 0;
}

// A file nobody may write is one its owner protected: even root, who could,
// leaves it alone unless told otherwise. A read-only device or file system
// and missing permission are refused here rather than at the last question.
bool MayWrite(const HostDisk& disk, int fd, const struct stat& info, std::string& problem)
{
    if (S_ISREG(info.st_mode) && !(info.st_mode & 0222) && !State().forceWrite) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        problem = disk.path + " has no write permission for anyone (mode " + mode +
                  "), so tessark will not write to it: make it writable (chmod u+w " + disk.path +
                  ") or pass --force-write";
        return false;
    }
    int readOnly = 0;
    if (S_ISBLK(info.st_mode) && ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly) {
        problem = disk.path + " is a read-only block device: tessark cannot write its boot sector";
        return false;
    }
    if (faccessat(AT_FDCWD, disk.path.c_str(), W_OK, AT_EACCESS) != 0) {
        problem = "cannot write to disk " + disk.path + ": " + std::strerror(errno) +
                  " (tessark --show-geometry only reads it)";
        return false;
    }
    return true;
}

// What the system and other programs are doing with the disk.
bool Free(const HostDisk& disk, int fd, const struct stat& info, DiskAccess access, std::string& problem)
{
    std::string reason;
    if (access == DiskAccess::Write && DiskInUse(info, reason)) {
        problem = disk.path + " is in use: " + reason;
        return false;
    }
    if (!LockLikeQemu(fd, access, reason)) {
        problem = disk.path + " is in use: " + reason;
        return false;
    }
    return true;
}

bool Open(HostDisk& disk, DiskAccess access, std::string& problem)
{
    struct stat info;
    if (stat(disk.path.c_str(), &info) != 0) {
        problem = "cannot open disk " + disk.path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode)) {
        problem = disk.path + " is neither a disk image file nor a block device";
        return false;
    }
    disk.fd = open(disk.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (disk.fd < 0 || fstat(disk.fd, &disk.identity) != 0) {
        problem = "cannot open disk " + disk.path + " for reading: " + std::strerror(errno);
        return false;
    }
    if (!SizeOf(disk.fd, disk.identity, disk.bytes)) {
        problem = "cannot get the size of " + disk.path + ": " + std::strerror(errno);
        return false;
    }
    if (!RecogniseImageFormat(disk.fd, disk.path, disk.bytes, disk.format, problem))
        return false;
    disk.bytes = disk.format.diskBytes;
    if (disk.bytes < 512) {
        problem = disk.path + " is too small for a disk: " + std::to_string(disk.bytes) +
                  " bytes, less than one 512-byte sector";
        return false;
    }
    if (!Free(disk, disk.fd, disk.identity, access, problem))
        return false;
    return access == DiskAccess::Inspect || MayWrite(disk, disk.fd, disk.identity, problem);
}

// The witnesses are asked in their order of use; a --geometry or a footer
// that the table contradicts would read and write the partition's boot
// sector in the wrong place, so a run that may write refuses it here.
bool SettleGeometry(HostDisk& disk, const HostDiskOption& option, DiskAccess access, std::string& problem)
{
    uint8_t mbr[512];
    errno = 0;
    if (pread(disk.fd, mbr, 512, 0) != 512) {
        problem = "cannot read the first sector of " + disk.path + ": " +
                  (errno ? std::strerror(errno) : "short read");
        return false;
    }
    GeometryWitnesses& w = disk.witnesses;
    w.given = {option.heads, option.sectorsPerTrack};
    w.footer = disk.format.footerGeometry;
    w.footerCylinders = disk.format.footerCylinders;
    w.footerSilence = disk.format.fixedVhd ? disk.format.footerNote : "not a fixed VHD";
    if (!GeometryFromPartitionTable(mbr, w.table, w.tableSilence))
        w.table = {};
    if (w.given.heads)
        disk.sourceKind = GeometrySource::Given, disk.geometry = w.given;
    else if (w.footer.heads)
        disk.sourceKind = GeometrySource::VhdFooter, disk.geometry = w.footer;
    else if (w.table.heads)
        disk.sourceKind = GeometrySource::PartitionTable, disk.geometry = w.table;
    else
        disk.sourceKind = GeometrySource::BiosRule, disk.geometry = BiosTranslation(disk.bytes / 512);
    disk.source = GeometrySourceText(disk.sourceKind);
    std::string contradiction;
    if (disk.sourceKind == GeometrySource::PartitionTable || disk.sourceKind == GeometrySource::BiosRule ||
        !GeometryContradictsTable(mbr, disk.geometry, contradiction))
        return true;
    disk.conflict = TableConflict(disk.geometry, disk.sourceKind, contradiction, w);
    if (access == DiskAccess::Inspect)
        return true;
    if (disk.sourceKind == GeometrySource::VhdFooter) {
        problem = FooterContradicted(disk.path, w, contradiction);
        return false;
    }
    problem = "--geometry " + GeometryOption(w.given) + " does not fit the partition table of " + disk.path + ": " +
              contradiction + ". Leave out --geometry to use the table's own geometry (tessark --disk " + disk.path +
              " --show-geometry shows it), or give the one the table was made with";
    return false;
}

// What the dialogue showed is still on the disk, read through fd: the
// partition table and the sector about to be replaced. Ends the run when
// not.
void RefuseUnlessAsShown(const HostDisk& disk, int fd)
{
    std::string problem;
    if (!TableAsShown(disk.shown, fd, disk.path, problem) ||
        !BootSectorAsRead(disk.shown, fd, disk.checkedLba, disk.path, problem))
        HostRefuse(problem);
}

// The write handle: the same file as at start-up, checked once more now
// that it can write, and holding the locks from here to the exit. Ends
// the run when any check fails.
void OpenForWriting(HostDisk& disk)
{
    auto refuse = [](const std::string& problem) { HostRefuse(problem + ". Nothing was written to the disk"); };
    bool device = S_ISBLK(disk.identity.st_mode);
    // A block device is claimed exclusively: the kernel refuses while a
    // file system on it is mounted, or another program has claimed it.
    int fd = open(disk.path.c_str(), O_RDWR | O_CLOEXEC | (device ? O_EXCL : 0));
    if (fd < 0)
        refuse(errno == EBUSY ? disk.path + " is in use, probably by a mounted file system: unmount it first"
                              : "cannot open disk " + disk.path + " for writing: " + std::strerror(errno));
    disk.writeFd = fd;
    struct stat info;
    uint64_t bytes;
    if (fstat(fd, &info) != 0 || !SizeOf(fd, info, bytes))
        refuse("cannot look at disk " + disk.path + ": " + std::strerror(errno));
    if (info.st_dev != disk.identity.st_dev || info.st_ino != disk.identity.st_ino ||
        info.st_rdev != disk.identity.st_rdev)
        refuse(disk.path + " is no longer the disk tessark read: it was replaced while the program ran");
    if (bytes < (disk.checkedLba + 1) * 512)
        refuse(disk.path + " has shrunk to " + std::to_string(bytes) + " bytes while the program ran: sector " +
               std::to_string(disk.checkedLba) + " is no longer on it");
    // The table the start came from is still the one on the disk, and the
    // sector the report and the backup were made of is still the partition's.
    RefuseUnlessAsShown(disk, fd);
    std::string problem;
    uint64_t lba;
    if (!CheckPartitionStart(disk.checkedStart, disk.geometry, disk.sourceKind, bytes / 512, lba, problem) ||
        lba != disk.checkedLba)
        refuse(disk.path + ": " + (problem.empty() ? "the chosen partition's start moved while the program ran" : problem));
    // Ours move from the read handle to this one; a program that took its
    // own in between is then found by the test.
    UnlockLikeQemu(disk.fd);
    if (!Free(disk, fd, info, DiskAccess::Write, problem) || !MayWrite(disk, fd, info, problem))
        refuse(problem);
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

bool OpenHostDisks(const HostDiskOptions& options, std::string& problem)
{
    State().forceWrite = options.forceWrite;
    DiskAccess access = options.readOnly ? DiskAccess::Inspect : DiskAccess::Write;
    for (const HostDiskOption& option : options.disks) {
        State().disks.emplace_back();
        State().disks.back().path = option.path;
        if (!Open(State().disks.back(), access, problem) || !SettleGeometry(State().disks.back(), option, access, problem))
            return false;
    }
    return true;
}

void ShowHostDisks(FILE* out)
{
    if (State().disks.empty())
        std::fprintf(out, "No hard disk is named: give disk images or block devices with --disk PATH.\n");
    for (size_t n = 0; n < State().disks.size(); ++n) {
        const HostDisk& disk = State().disks[n];
        const HostGeometry& g = disk.geometry;
        uint64_t sectors = disk.bytes / 512, cylinders = sectors / (uint64_t(g.heads) * g.sectorsPerTrack);
        std::fprintf(out, "hard disk %zu (BIOS drive %02zXh): %s\n", n, 0x80 + n, disk.path.c_str());
        std::fprintf(out, "  size:     %llu bytes, %llu sectors%s\n", (unsigned long long)disk.bytes,
                     (unsigned long long)sectors, disk.format.fixedVhd ? " (a fixed VHD: its footer follows)" : "");
        std::fprintf(out, "  geometry: %llu cylinders, %d heads, %d sectors per track%s\n",
                     (unsigned long long)cylinders, g.heads, g.sectorsPerTrack,
                     cylinders > 1024 ? " (CHS reaches the first 1024 cylinders)" : "");
        std::fprintf(out, "  found:    %s\n", disk.source.c_str());
        if (!disk.conflict.empty())
            std::fprintf(out, "  conflict: %s\n", disk.conflict.c_str());
        uint8_t mbr[512] = {};
        std::vector<BpbWitness> bpbs;
        if (pread(disk.fd, mbr, 512, 0) == 512)
            bpbs = ReadBpbWitnesses(disk.fd, mbr, sectors);
        ShowGeometryWitnesses(out, disk.witnesses, bpbs, g);
    }
}

void ShowHostDiskHint(FILE* out)
{
    if (!State().writeFailure.empty())
        std::fprintf(out, "tessark: %s\n", State().writeFailure.c_str());
    if (State().missingDisk < 0)
        return;
    if (State().disks.empty())
        std::fprintf(out, "tessark: no hard disk is named: give a disk image or block device with "
                          "--disk PATH (see tessark --help)\n");
    else
        std::fprintf(out, "tessark: hard disk %d is not named: --disk PATH names hard disks 0, 1, ... "
                          "in order, and only %zu %s named\n",
                     State().missingDisk, State().disks.size(), State().disks.size() == 1 ? "disk is" : "disks are");
}

// Nothing to reset on a file; the call still notes a disk that is not named.
void DiskReset(uint8_t drive) { DiskOf(drive); }

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    off_t offset;
    HostDisk* disk = Locate(drive, head, cylinder, sector, offset);
    if (!disk || pread(disk->fd, buffer, 512, offset) != 512)
        return false;
    NoteSectorRead(disk->shown, uint64_t(offset) / 512, buffer);
    return true;
}

// Before anything is saved: the start checked against the geometry, and
// the table it came from still the one on the disk (it may have changed
// while the partition prompt or the proceed question waited).
void DiskCheckPartitionStart(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint32_t firstSector)
{
    HostDisk* disk = DiskOf(drive);
    if (!disk)
        return;   // its reads fail, and the program says so
    std::string problem;
    disk->checkedStart = {head, cylinder, sector, firstSector};
    if (!CheckPartitionStart(disk->checkedStart, disk->geometry, disk->sourceKind, disk->bytes / 512,
                             disk->checkedLba, problem))
        HostRefuse(disk->path + ": " + problem);
    if (!TableAsShown(disk->shown, disk->fd, disk->path, problem))
        HostRefuse(problem);
    disk->startChecked = true;
}

// Only the sector whose start was checked is written, through a handle
// opened for it, and only while the disk is as the dialogue showed it;
// done only once the sector has reached the device.
bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    off_t offset;
    HostDisk* disk = Locate(drive, head, cylinder, sector, offset);
    if (!disk)
        return false;
    if (!disk->startChecked || uint64_t(offset) != disk->checkedLba * 512)
        HostRefuse(disk->path + ": the sector to be written is not the partition start that was checked; "
                   "nothing was written");
    if (Host().dryRun.active) {
        RefuseUnlessAsShown(*disk, disk->fd);
        return DryRunWriteSector(drive, head, cylinder, sector, buffer);
    }
    if (disk->writeFd < 0)
        OpenForWriting(*disk);
    std::string error;
    SectorWriteResult result = WriteSectorThrough(disk->writeFd, buffer, offset, error);
    if (result == SectorWriteResult::Done)
        return true;
    // Only what the system call said: the program reads the sector back and
    // tells on the screen what the disk holds.
    State().writeFailure = std::string(result == SectorWriteResult::FlushFailed ? "flushing" : "writing") + " sector " +
                   std::to_string(disk->checkedLba) + " of " + disk->path + " failed (" + error + ")";
    return false;
}

bool DiskTestReady(uint8_t drive) { return DiskOf(drive) != nullptr; }

// The geometry every CHS address of the disk goes through, and where it came
// from in a few words: the source up to its reasons, which do not fit a line.
bool DiskParameters(uint8_t drive, uint16_t& heads, uint8_t& sectorsPerTrack, const char*& source)
{
    HostDisk* disk = DiskOf(drive);
    if (!disk)
        return false;
    heads = uint16_t(disk->geometry.heads);
    sectorsPerTrack = uint8_t(disk->geometry.sectorsPerTrack);
    disk->sourceInBrief = disk->source.substr(0, disk->source.find(';'));
    source = disk->sourceInBrief.c_str();
    return true;
}

const char* HostDiskOfFile(const struct stat& file)
{
    for (const HostDisk& disk : State().disks) {
        struct stat status;
        if (disk.fd >= 0 && fstat(disk.fd, &status) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino)
            return disk.path.c_str();
    }
    return nullptr;
}

bool IsHostDisk(const struct stat& file) { return HostDiskOfFile(file) != nullptr; }

bool HostDiskOffset(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& offset)
{
    off_t at;
    if (!Locate(drive, head, cylinder, sector, at))
        return false;
    offset = uint64_t(at);
    return true;
}

const char* HostDiskConflict(uint8_t drive)
{
    int index = drive - 0x80;
    return index >= 0 && index < int(State().disks.size()) && !State().disks[index].conflict.empty() ? State().disks[index].conflict.c_str()
                                                                                     : nullptr;
}

bool HostDiskGeometry(uint8_t drive, int& heads, int& sectorsPerTrack)
{
    int index = drive - 0x80;
    if (index < 0 || index >= int(State().disks.size()))
        return false;
    heads = State().disks[index].geometry.heads;
    sectorsPerTrack = State().disks[index].geometry.sectorsPerTrack;
    return true;
}

const char* HostDiskPath(uint8_t drive)
{
    int index = drive - 0x80;
    return index >= 0 && index < int(State().disks.size()) ? State().disks[index].path.c_str() : nullptr;
}
