// One disk named with --disk, in the three steps a run takes it through:
// opened read-only with its checks and its geometry settled; the chosen
// partition's start checked; the write handle opened and checked again.
// Each step reads the master boot record once at most.
#include "platform/host/disks/disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "platform/host/disks/in_use.h"
#include "platform/host/disks/locks.h"
#include "platform/host/disks/qemu_check.h"
#include "platform/host/disks/qemu_export.h"
#include "platform/host/disks/sole_opener.h"
#include "platform/host/disks/whole_disk.h"
#include "platform/host/exit/host_exit.h"

namespace {
// The first sector, read once for every check of the open. A file shorter
// than a sector (a VMDK descriptor) reads as zeros past its end.
bool ReadFirstSector(HostDisk& disk, std::string& problem)
{
    std::memset(disk.firstSector, 0, sizeof disk.firstSector);
    ssize_t wanted = ssize_t(std::min<uint64_t>(sizeof disk.firstSector, disk.bytes));
    errno = 0;
    if (pread(disk.fd, disk.firstSector, size_t(wanted), 0) == wanted)
        return true;
    problem = "cannot read " + disk.path + ": " + (errno ? std::strerror(errno) : "short read");
    return false;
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
    if (S_ISREG(info.st_mode) && !(info.st_mode & 0222) && !disk.forceWrite) {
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

// Whether another program has the file open. The kernel's lease says in
// one call that none has; /proc is looked through to name one, and for a
// block device or where no lease can be had. `fd` is this process's only
// open file on it: a qemu-nbd of ours holding it too leaves the lease to
// another program and the look to /proc, which knows our own.
Holders HolderOf(int fd, const struct stat& info, std::string& holder)
{
    if (S_ISREG(info.st_mode) && OpenersOf(fd) == Openers::OnlyUs)
        return Holders::None;
    return OtherHolder(info, holder);
}

// The same for a file QEMU reads the disk from, opened here by its name.
Holders HolderOf(const QemuFile& file, std::string& holder)
{
    int fd = open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat opened;
    bool same = fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == file.status.st_dev &&
                opened.st_ino == file.status.st_ino;
    Holders holders = same ? HolderOf(fd, opened, holder) : OtherHolder(file.status, holder);
    if (fd >= 0)
        close(fd);
    return holders;
}

// Emulators without QEMU's locks (Bochs, DOSBox) only show as programs
// with the image open (through `fd`, the image left out when -1), or one
// of `files`, the others QEMU reads the disk from: a VMDK's extent, a
// backing file. `seen` becomes Unknown when some could not be looked at.
bool NoOtherHolders(const HostDisk& disk, int fd, const struct stat& info, const std::vector<QemuFile>& files,
                    Holders& seen, std::string& problem)
{
    std::string reason;
    Holders held = fd < 0 ? Holders::None : HolderOf(fd, info, reason);
    if (held == Holders::Found) {
        problem = disk.path + " is open in another program: " + reason +
                  "; quit it first (DOSBox writes its copy back when it quits)";
        return false;
    }
    seen = held == Holders::Unknown ? held : seen;
    for (const QemuFile& file : files) {
        if (file.status.st_dev == info.st_dev && file.status.st_ino == info.st_ino)
            continue;
        held = HolderOf(file, reason);
        if (held == Holders::Found) {
            problem = file.name + ", a file of the disk " + disk.path + ", is open in another program: " + reason +
                      "; quit it first";
            return false;
        }
        seen = held == Holders::Unknown ? held : seen;
    }
    return true;
}

// What the system and other programs are doing with the disk, at start-up
// or again for the write: the image through `fd` (-1: looked at already)
// and the other files of an image in QEMU's format.
bool Free(const HostDisk& disk, int fd, const struct stat& info, DiskAccess access,
          const std::vector<QemuFile>& files, Holders& seen, std::string& problem)
{
    std::string reason;
    if (access == DiskAccess::Write && DiskInUse(info, reason)) {
        problem = disk.path + " is in use: " + reason;
        return false;
    }
    // qemu-nbd takes QEMU's own locks on an image it serves.
    if (disk.format.qemuFormat.empty() && !LockLikeQemu(fd, access, reason)) {
        problem = disk.path + " is in use: " + reason;
        return false;
    }
    return access == DiskAccess::Inspect || NoOtherHolders(disk, fd, info, files, seen, problem);
}

// An image in QEMU's format: a read-only export serves the dialogue and
// holds QEMU's shared lock on the image until the write; one that only
// looks takes no lock.
bool OpenThroughQemu(HostDisk& disk, DiskAccess access, std::string& problem)
{
    QemuAccess reads = access == DiskAccess::Inspect ? QemuAccess::Look : QemuAccess::Read;
    // A run that may write asks QEMU's checker first, while QEMU's locks
    // keep writers out: ours, a read-only QEMU's, from before the check
    // until the export holds its own, so that the two start together;
    // without ours the check waits for the export. --list and
    // --show-geometry only look.
    bool checks = access != DiskAccess::Inspect;
    bool together = checks && HoldLikeQemuReader(disk.fd);
    QemuExport* export_ = LaunchQemuExport(disk.path, disk.format.qemuFormat, reads, problem);
    QemuCheck check;
    if (export_ && together)
        check = StartQemuCheck(disk.path, disk.format);
    bool up = export_ && ConnectQemuExport(export_, problem);
    disk.channel = {-1, 0, export_};
    std::string said;
    QemuCheckResult checked = !up || !checks ? QemuCheckResult::Sound
                              : together     ? FinishQemuCheck(check, disk.path, disk.format, said)
                                             : CheckWithQemu(disk.path, disk.format, said);
    if (!up && together && check.child > 0)
        FinishQemuCheck(check, disk.path, disk.format, said);
    if (together)
        UnlockLikeQemu(disk.fd);
    std::string missing;
    if (!up && !QemuExportsAvailable(disk.path, missing)) {
        RefuseWithoutQemu(disk.path, disk.format, problem);
        if (!missing.empty())
            problem += "\n" + missing;
        return false;
    }
    if (!up)
        return false;
    if (checked == QemuCheckResult::Damaged) {
        problem = said;
        return false;
    }
    if (checked == QemuCheckResult::Unchecked)
        std::fprintf(stderr, "tessark: %s\n", said.c_str());
    disk.bytes = QemuExportBytes(*disk.channel.qemu);
    std::memset(disk.firstSector, 0, sizeof disk.firstSector);
    std::string error;
    if (disk.bytes >= 512 && !ChannelRead(disk.channel, 0, disk.firstSector, 512, error)) {
        problem = "cannot read " + disk.path + " through qemu-nbd: " + error;
        return false;
    }
    return true;
}

bool OpenReadOnly(HostDisk& disk, DiskAccess access, std::string& problem)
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
    if (!ReadFirstSector(disk, problem) ||
        !RecogniseImageFormat(disk.fd, disk.firstSector, disk.path, disk.bytes, disk.format, problem))
        return false;
    bool qemu = !disk.format.qemuFormat.empty(), alone = false;
    if (qemu) {
        // Asked before the export, whose qemu-nbd has the image open too;
        // any other program is named after it, once QEMU's lock has spoken.
        alone = access == DiskAccess::Write && OpenersOf(disk.fd) == Openers::OnlyUs;
        if (!OpenThroughQemu(disk, access, problem))
            return false;
    } else {
        disk.bytes = disk.format.diskBytes;
        disk.channel = {disk.fd, disk.format.dataOffset, nullptr};
        // Behind a header, the master boot record is the disk's first sector, not the file's.
        std::string error;
        if (disk.format.dataOffset && !ChannelRead(disk.channel, 0, disk.firstSector, 512, error)) {
            problem = "cannot read " + disk.path + ": " + error;
            return false;
        }
    }
    if (disk.bytes < 512) {
        problem = disk.path + " is too small for a disk: " + std::to_string(disk.bytes) +
                  " bytes, less than one 512-byte sector";
        return false;
    }
    // Its boot sector's bytes would show as partition entries.
    if (IsPartitionNotDisk(disk.firstSector, disk.bytes / 512)) {
        problem = PartitionNotDisk(disk.path);
        return false;
    }
    std::vector<QemuFile> files = qemu && access == DiskAccess::Write ? QemuExportFiles(*disk.channel.qemu)
                                                                      : std::vector<QemuFile>();
    Holders seen = Holders::None;
    if (!Free(disk, alone ? -1 : disk.fd, disk.identity, access, files, seen, problem))
        return false;
    // Said once, at start-up, before the terminal takes the screen.
    if (seen == Holders::Unknown)
        std::fprintf(stderr, "tessark: cannot look at every process's open files (/proc): another program may hold %s\n",
                     disk.path.c_str());
    return access == DiskAccess::Inspect || MayWrite(disk, disk.fd, disk.identity, problem);
}

// The witnesses are asked in their order of use; a --geometry or an image
// header's geometry that the table contradicts would read and write the
// partition's boot sector in the wrong place, so a run that may write
// refuses it here.
bool SettleGeometry(HostDisk& disk, const HostDiskOption& option, DiskAccess access, std::string& problem)
{
    const uint8_t* mbr = disk.firstSector;
    GeometryWitnesses& w = disk.witnesses;
    w.given = {option.heads, option.sectorsPerTrack};
    w.image = disk.format.witness;
    const HostGeometry header = HeaderGeometry(w.image);
    if (!GeometryFromPartitionTable(mbr, w.table, w.tableSilence))
        w.table = {};
    if (w.given.heads)
        disk.sourceKind = GeometrySource::Given, disk.geometry = w.given;
    else if (header.heads)
        disk.sourceKind = GeometrySource::ImageHeader, disk.geometry = header;
    else if (w.table.heads)
        disk.sourceKind = GeometrySource::PartitionTable, disk.geometry = w.table;
    else
        disk.sourceKind = GeometrySource::BiosRule, disk.geometry = BiosTranslation(disk.bytes / 512);
    disk.source = GeometrySourceText(disk.sourceKind, w.image.header->name);
    std::string contradiction;
    if (header.heads)
        w.headerTranslated = BiosTranslationsOf(uint64_t(w.image.cylinders), header, disk.bytes / 512);
    if (FromImageHeader(disk.sourceKind) && !w.headerTranslated.empty()) {
        // The drive's geometry: the table was made under what the BIOS gave
        // of it, the first translation it fits; none fitting, the first.
        const TranslatedGeometry* used = &w.headerTranslated.front();
        for (const TranslatedGeometry& t : w.headerTranslated)
            if (!GeometryContradictsTable(mbr, t.geometry, contradiction)) {
                used = &t;
                break;
            }
        disk.geometry = used->geometry;
        disk.source = TranslatedSource(w, *used);
        disk.sourceInBrief = TranslatedSourceInBrief(w, *used);
    }
    if (disk.sourceKind == GeometrySource::PartitionTable || disk.sourceKind == GeometrySource::BiosRule ||
        !GeometryContradictsTable(mbr, disk.geometry, contradiction))
        return true;
    disk.conflict = TableConflict(disk.geometry, disk.source, contradiction, w);
    if (access == DiskAccess::Inspect)
        return true;
    if (FromImageHeader(disk.sourceKind)) {
        problem = w.headerTranslated.empty() ? HeaderContradicted(disk.path, w, contradiction)
                                             : TranslationsContradicted(disk.path, w, contradiction);
        return false;
    }
    problem = "--geometry " + GeometryOption(w.given) + " does not fit the partition table of " + disk.path + ": " +
              contradiction + ". Leave out --geometry to use the table's own geometry (tessark --disk " + disk.path +
              " --show-geometry shows it), or give the one the table was made with";
    return false;
}

}  // namespace

bool OpenDisk(HostDisk& disk, const HostDiskOption& option, DiskAccess access, bool forceWrite, std::string& problem)
{
    disk.path = option.path;
    disk.forceWrite = forceWrite;
    return OpenReadOnly(disk, access, problem) && SettleGeometry(disk, option, access, problem);
}

// Before anything is saved: the start checked against the geometry, and
// the table it came from still the one on the disk (it may have changed
// while the partition prompt or the proceed question waited).
void CheckChosenStart(HostDisk& disk, const PartitionStart& start)
{
    std::string problem;
    disk.checkedStart = start;
    if (!CheckPartitionStart(disk.checkedStart, disk.geometry, disk.sourceKind, disk.bytes / 512, disk.checkedLba,
                             problem, disk.source.c_str(), disk.witnesses.image.header->name))
        HostRefuse(disk.path + ": " + problem);
    if (!TableAsShown(disk.shown, disk.channel, disk.path, problem))
        HostRefuse(problem);
    disk.startChecked = true;
}

// What the dialogue showed is still on the disk, read through the channel: the
// partition table and the sector about to be replaced. Ends the run when
// not.
void RefuseUnlessAsShown(const HostDisk& disk, const SectorChannel& channel)
{
    std::string problem;
    if (!TableAsShown(disk.shown, channel, disk.path, problem) ||
        !BootSectorAsRead(disk.shown, channel, disk.checkedLba, disk.path, problem))
        HostRefuse(problem);
}

namespace {
[[noreturn]] void RefuseWrite(const std::string& problem) { HostRefuse(problem + ". Nothing was written to the disk"); }

// The writable export in place of the read-only one, for the same file as
// at start-up; its size in bytes. qemu-nbd opens the file by its name, so
// the name is looked at once more after it has.
uint64_t OpenWritableExport(HostDisk& disk)
{
    auto refuse = RefuseWrite;
    struct stat info;
    std::string problem;
    if (fstat(disk.fd, &info) != 0)
        refuse("cannot look at disk " + disk.path + ": " + std::strerror(errno));
    // Only one qemu-nbd holds the image at a time: the read-only one's
    // shared lock would keep the writable one out. With neither running,
    // the files are ours alone unless another program has them open.
    std::vector<QemuFile> files = QemuExportFiles(*disk.channel.qemu);
    if (!FinishQemuExport(disk.channel.qemu, problem))
        refuse(problem);
    Holders seen = Holders::None;
    if (!Free(disk, disk.fd, info, DiskAccess::Write, files, seen, problem) || !MayWrite(disk, disk.fd, info, problem))
        refuse(problem);
    disk.writeChannel = {-1, 0, StartQemuExport(disk.path, disk.format.qemuFormat, QemuAccess::Write, problem)};
    if (!disk.writeChannel.qemu)
        refuse(problem);
    // The reads go through it too, until the write is done.
    disk.channel = disk.writeChannel;
    if (stat(disk.path.c_str(), &info) != 0)
        refuse("cannot look at disk " + disk.path + ": " + std::strerror(errno));
    if (info.st_dev != disk.identity.st_dev || info.st_ino != disk.identity.st_ino)
        refuse(disk.path + " is no longer the disk tessark read: it was replaced while the program ran");
    return QemuExportBytes(*disk.writeChannel.qemu);
}
}  // namespace

// The write handle: the same file as at start-up, checked once more now
// that it can write, and holding the locks from here to the exit. Ends
// the run when any check fails.
void OpenWriteHandle(HostDisk& disk)
{
    auto refuse = RefuseWrite;
    bool qemu = !disk.format.qemuFormat.empty();
    bool device = S_ISBLK(disk.identity.st_mode);
    struct stat info;
    uint64_t bytes;
    if (qemu) {
        bytes = OpenWritableExport(disk);
    } else {
        // A block device is claimed exclusively: the kernel refuses while a
        // file system on it is mounted, or another program has claimed it.
        int fd = open(disk.path.c_str(), O_RDWR | O_CLOEXEC | (device ? O_EXCL : 0));
        if (fd < 0)
            refuse(errno == EBUSY ? disk.path + " is in use, probably by a mounted file system: unmount it first"
                                  : "cannot open disk " + disk.path + " for writing: " + std::strerror(errno));
        disk.writeChannel = {fd, disk.format.dataOffset, nullptr};
        if (fstat(fd, &info) != 0 || !SizeOf(fd, info, bytes))
            refuse("cannot look at disk " + disk.path + ": " + std::strerror(errno));
        bytes = bytes > disk.format.dataOffset ? bytes - disk.format.dataOffset : 0;
        if (info.st_dev != disk.identity.st_dev || info.st_ino != disk.identity.st_ino ||
            info.st_rdev != disk.identity.st_rdev)
            refuse(disk.path + " is no longer the disk tessark read: it was replaced while the program ran");
    }
    if (bytes < (disk.checkedLba + 1) * 512)
        refuse(disk.path + " has shrunk to " + std::to_string(bytes) + " bytes while the program ran: sector " +
               std::to_string(disk.checkedLba) + " is no longer on it");
    // The table the start came from is still the one on the disk, and the
    // sector the report and the backup were made of is still the partition's.
    RefuseUnlessAsShown(disk, disk.writeChannel);
    std::string problem;
    uint64_t lba;
    if (!CheckPartitionStart(disk.checkedStart, disk.geometry, disk.sourceKind, bytes / 512, lba, problem,
                             disk.source.c_str(), disk.witnesses.image.header->name) ||
        lba != disk.checkedLba)
        refuse(disk.path + ": " + (problem.empty() ? "the chosen partition's start moved while the program ran" : problem));
    if (qemu)
        return;
    // Ours move from the read handle to this one; a program that took its
    // own in between is then found by the test. The read handle becomes
    // the write handle's file, closing its own with the locks: a lease
    // wants one open file of ours.
    if (dup3(disk.writeChannel.fd, disk.fd, O_CLOEXEC) < 0)
        UnlockLikeQemu(disk.fd);
    Holders seen = Holders::None;
    if (!Free(disk, disk.writeChannel.fd, info, DiskAccess::Write, {}, seen, problem) ||
        !MayWrite(disk, disk.writeChannel.fd, info, problem))
        refuse(problem);
}

bool FinishWriteThroughQemu(HostDisk& disk, std::string& problem)
{
    // The write's export has read the sector back already; no other
    // qemu-nbd opens the image after it.
    disk.channel = {};
    return FinishQemuExport(disk.writeChannel.qemu, problem);
}

void CloseQemuExports(HostDisk& disk)
{
    std::string ignored;
    if (disk.writeChannel.qemu == disk.channel.qemu)
        disk.channel = {};
    FinishQemuExport(disk.channel.qemu, ignored);
    FinishQemuExport(disk.writeChannel.qemu, ignored);
}

// A descriptor of its own, opened with O_DIRECT: the system's cache may
// still hold a page its disk never took (after a failed flush it keeps
// the page it could not write), so only a read past it tells what is on
// the disk. O_DIRECT wants the buffer, the offset and the length aligned
// to the device's logical block, which may be larger than a sector.
bool ReadSectorPastCache(const HostDisk& disk, uint64_t lba, uint8_t* sector, std::string& error)
{
    int fd = open(disk.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);   // EINVAL: a file system without O_DIRECT
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_dev != disk.identity.st_dev || info.st_ino != disk.identity.st_ino ||
        info.st_rdev != disk.identity.st_rdev) {
        close(fd);
        error = disk.path + " is no longer the disk tessark read";
        return false;
    }
    uint64_t align = 4096;
    int logical = 0;
    if (S_ISBLK(info.st_mode) && ioctl(fd, BLKSSZGET, &logical) == 0 && uint64_t(logical) > align)
        align = uint64_t(logical);
    uint64_t at = disk.format.dataOffset + lba * 512, from = at / align * align,
             length = (at + 512 + align - 1) / align * align - from;
    void* span = std::aligned_alloc(size_t(align), size_t(length));
    ssize_t got = -1;
    errno = ENOMEM;
    if (span)
        do
            got = pread(fd, span, size_t(length), off_t(from));
        while (got < 0 && errno == EINTR);
    bool whole = got >= 0 && uint64_t(got) >= at + 512 - from;
    if (whole)
        std::memcpy(sector, static_cast<uint8_t*>(span) + (at - from), 512);
    else
        error = got < 0 ? std::strerror(errno) : "short read";
    std::free(span);
    close(fd);
    return whole;
}
