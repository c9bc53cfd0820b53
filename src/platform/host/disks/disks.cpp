// Hard disks on the host: each --disk is opened read-only at start-up (a
// disk object, disk.cpp) and its sectors are reached by CHS through the
// disk's geometry, as the BIOS's int 13h services here. A transfer outside
// the geometry or past the end fails, as the BIOS's would. The one write
// opens the disk a second time, for writing, and checks it again.
#include "platform/host/disks/disks.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include "platform/host/disks/disk.h"
#include "platform/host/disks/disks_state.h"
#include "platform/host/disks/qcow2_snapshots.h"
#include "platform/host/disks/qemu_export.h"
#include "platform/host/disks/sector_channel.h"
#include "platform/host/disks/sector_write.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/files/dry_run.h"
#include "platform/host/exit/host_exit.h"
#include "platform/platform.h"

namespace {
HostDisksState& State() { return HostDisks(); }

HostDisk* DiskOf(uint8_t drive)
{
    int index = drive - 0x80;
    if (index >= 0 && index < int(State().disks.size()))
        return &State().disks[index];
    if (index >= 0 && (State().missingDisk < 0 || index < State().missingDisk))
        State().missingDisk = index;
    return nullptr;
}

// The disk and byte offset of a transfer, or null when no disk is there or
// the address lies outside its geometry or past its end.
HostDisk* Locate(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& lba)
{
    HostDisk* disk = DiskOf(drive);
    if (!disk || !LbaOfChs(disk->geometry, disk->bytes / 512, head, cylinder, sector, lba))
        return nullptr;
    return disk;
}

// A word for the shell: as it is when the shell takes it so, else quoted.
std::string ShellWord(const std::string& word)
{
    if (!word.empty() && word[0] != '-' &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+:@%,=/-") ==
            std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Printable(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return !text.empty();
}

// Where the disk as it was before is still whole: a qcow2's internal
// snapshots, which a failed write through QEMU leaves as they were (QEMU
// can leave the active disk reading as zeros while qemu-img check finds
// only leaked clusters, and then -R would put one sector back on a disk
// that is gone). Empty when the image has none.
std::string SnapshotsAfterFailedWrite(const HostDisk& disk)
{
    if (disk.format.qemuFormat != "qcow2")
        return "";
    Qcow2SnapshotList list = Qcow2Snapshots(disk.fd);
    if (!list.count)
        return "";
    std::string listing = "qemu-img snapshot -l " + ShellWord(disk.path);
    if (list.snapshots.size() != list.count)
        return "; the image has " + std::to_string(list.count) + " internal snapshot" + (list.count == 1 ? "" : "s") +
               ", which hold the disk as it was when each was taken: " + listing +
               " lists them; should the image read wrong beyond that sector, qemu-img snapshot -a NAME " +
               ShellWord(disk.path) + " goes back to one, losing what changed since";
    std::string names;
    for (size_t n = 0; n < list.snapshots.size(); ++n) {
        const Qcow2Snapshot& s = list.snapshots[n];
        names += (n == 0 ? "" : n + 1 == list.snapshots.size() ? " and " : ", ") + std::string("\"") +
                 (Printable(s.name) ? s.name : "id " + (Printable(s.id) ? s.id : std::string("?"))) + "\"";
    }
    const Qcow2Snapshot& newest = list.snapshots.back();
    std::string word = Printable(newest.name) ? newest.name : newest.id;
    bool one = list.snapshots.size() == 1;
    return "; the image's internal snapshot" + std::string(one ? " " : "s ") + names +
           (one ? "" : " (" + listing + " lists them)") + " hold" + (one ? "s" : "") + " the disk as it was when " +
           (one ? "that was" : "each was") + " taken: should the image read wrong beyond that sector, qemu-img "
           "snapshot -a " + ShellWord(word) + " " + ShellWord(disk.path) + " goes back to " +
           (one ? "it" : "the newest") + ", losing what changed since";
}

// What the backup holds, for a run that ends without knowing what the
// disk holds: the sector the disk had (an install's backup), or the one
// being put back (a restore's); nothing when it is neither. Beside
// snapshots that hold the whole disk, -R puts back only the one sector.
std::string BackupAfterFailedWrite(const HostDisk& disk, const uint8_t* written, const std::string& snapshots)
{
    auto before = disk.shown.lastRead.find(disk.checkedLba);
    std::string again = "tessark --disk " + disk.path + " -R";
    const char* noun = S_ISBLK(disk.identity.st_mode) ? "disk" : "image";
    std::string once = snapshots.empty() ? std::string(" once the ") + noun + " is sound"
                                         : " once the rest of the disk reads as it should";
    if (before != disk.shown.lastRead.end() && BackupHolds(before->second.data()))
        return "; " + HostBackupShownName() + " holds the sector the " + noun + " had: " + again +
               (snapshots.empty() ? " puts it back" : " puts back only that sector") + once;
    if (BackupHolds(written))
        return "; " + HostBackupShownName() + " still holds the sector being put back: run " + again + " again" + once;
    return "";
}

// A flush that failed on a file or a block device: the system's cache may
// still hold the new sector where the disk does not, so what the disk
// holds is told only from a read past that cache, and where none can be
// made, that it cannot be told. Reading the old sector, an install has
// nothing to put back.
std::string HeldAfterFailedFlush(const HostDisk& disk, const uint8_t* written)
{
    uint8_t held[512];
    std::string error;
    if (!ReadSectorPastCache(disk, disk.checkedLba, held, error))
        return "tessark cannot tell what it holds, as it cannot read the sector past the system's cache (" + error +
               ")" + BackupAfterFailedWrite(disk, written, "");
    auto before = disk.shown.lastRead.find(disk.checkedLba);
    bool old = before != disk.shown.lastRead.end() && std::memcmp(held, before->second.data(), 512) == 0;
    if (std::memcmp(held, written, 512) == 0)
        return "read past the system's cache, it holds the new one, but a disk that failed a flush may yet lose it" +
               BackupAfterFailedWrite(disk, written, "");
    if (old)
        return "read past the system's cache, it still holds the old one" +
               (BackupHolds(written) ? BackupAfterFailedWrite(disk, written, "") : "");
    return "read past the system's cache, it holds neither the old one nor the new one" +
           BackupAfterFailedWrite(disk, written, "");
}

// --dry-run, in place of the write: the sector as it reads now (read as
// the dialogue reads it) beside what the write would put there. False
// where the real write would fail for want of such a sector.
bool NoteDryRunWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    uint64_t offset;
    uint8_t before[BootSectorSize];
    if (!HostDiskOffset(drive, head, cylinder, sector, offset) || !DiskRead(drive, head, cylinder, sector, before))
        return false;
    DryRunNoteWrite(drive, HostDiskPath(drive), offset, before, buffer);
    return true;
}
}  // namespace

bool OpenHostDisks(const HostDiskOptions& options, std::string& problem)
{
    DiskAccess access = options.readOnly ? DiskAccess::Inspect : DiskAccess::Write;
    for (const HostDiskOption& option : options.disks) {
        State().disks.emplace_back();
        if (!OpenDisk(State().disks.back(), option, access, options.forceWrite, problem))
            return false;
    }
    return true;
}

void CloseHostDisks()
{
    for (HostDisk& disk : State().disks)
        CloseQemuExports(disk);
}

// Nothing to reset on a file; the call still notes a disk that is not named.
void DiskReset(uint8_t drive) { DiskOf(drive); }

bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer)
{
    uint64_t lba;
    std::string error;
    HostDisk* disk = Locate(drive, head, cylinder, sector, lba);
    if (!disk || !ChannelRead(disk->channel, lba * 512, buffer, 512, error))
        return false;
    NoteSectorRead(disk->shown, lba, buffer);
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
    CheckChosenStart(*disk, {head, cylinder, sector, firstSector});
}

// Only the sector whose start was checked is written, through a handle
// opened for it, and only while the disk is as the dialogue showed it;
// done only once the sector has reached the device.
static bool WriteCheckedSector(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    uint64_t lba;
    HostDisk* disk = Locate(drive, head, cylinder, sector, lba);
    if (!disk)
        return false;
    if (!disk->startChecked || lba != disk->checkedLba)
        HostRefuse(disk->path + ": the sector to be written is not the partition start that was checked; "
                   "nothing was written");
    if (DryRunActive()) {
        RefuseUnlessAsShown(*disk, disk->channel);
        return NoteDryRunWrite(drive, head, cylinder, sector, buffer);
    }
    if (!disk->writeChannel.Open())
        OpenWriteHandle(*disk);
    std::string error;
    SectorWriteResult result = ChannelWriteSector(disk->writeChannel, lba * 512, buffer, error);
    std::string what = std::string(result == SectorWriteResult::FlushFailed      ? "flushing"
                                   : result == SectorWriteResult::ReadBackFailed ? "reading back"
                                                                                 : "writing") +
                       " sector " + std::to_string(disk->checkedLba) + " of " + disk->path;
    if (disk->writeChannel.qemu) {
        // Through qemu-nbd the sector is on the image only once qemu-nbd
        // has closed it cleanly; short of that, nobody can say what QEMU
        // left in the image, so the run ends here with QEMU's reason.
        std::string closing;
        bool closed = FinishWriteThroughQemu(*disk, closing);
        std::string snapshots = result == SectorWriteResult::Done && closed ? "" : SnapshotsAfterFailedWrite(*disk);
        std::string check = ". Check the image with qemu-img check " + disk->path + snapshots +
                            BackupAfterFailedWrite(*disk, buffer, snapshots);
        if (result != SectorWriteResult::Done)
            HostRefuse(what + " through qemu-nbd failed (" + error + ")" + (closed ? "" : "; " + closing) + check);
        if (!closed)
            HostRefuse("sector " + std::to_string(disk->checkedLba) + " of " + disk->path +
                       " may not be on the image: " + closing + check);
        return true;
    }
    if (result == SectorWriteResult::Done)
        return true;
    // A flush that failed is no success, whatever the sector reads as: the
    // run ends as a failed write through qemu-nbd does.
    if (result == SectorWriteResult::FlushFailed)
        HostRefuse(what + " failed (" + error + "), so the disk may not have kept the sector: " +
                   HeldAfterFailedFlush(*disk, buffer));
    // Only what the system call said: the program reads the sector back and
    // tells on the screen what the disk holds.
    State().writeFailure = what + " failed (" + error + ")";
    return false;
}

// A --yes run tells its script whether the sector was written: the disks'
// state keeps it for the end of the run.
bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer)
{
    bool written = WriteCheckedSector(drive, head, cylinder, sector, buffer);
    State().writeAsked = true;
    State().written = State().written || written;
    return written;
}

bool HostDiskWriteAsked() { return State().writeAsked; }

bool HostDiskWritten() { return State().written; }

bool HostDiskCheckedSector(uint8_t* sector, uint16_t& heads, uint8_t& sectorsPerTrack, uint32_t& lba)
{
    for (const HostDisk& disk : State().disks) {
        if (!disk.startChecked)
            continue;
        std::string error;
        if (!ChannelRead(disk.channel, disk.checkedLba * 512, sector, 512, error))
            return false;
        heads = uint16_t(disk.geometry.heads);
        sectorsPerTrack = uint8_t(disk.geometry.sectorsPerTrack);
        lba = uint32_t(disk.checkedLba);
        return true;
    }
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
    if (disk->sourceInBrief.empty())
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

const char* HostDiskReadingFile(const struct stat& file)
{
    for (const HostDisk& disk : State().disks)
        for (const SectorChannel* channel : {&disk.channel, &disk.writeChannel})
            if (channel->qemu && QemuExportHoldsFile(*channel->qemu, file))
                return disk.path.c_str();
    return nullptr;
}

bool IsHostDisk(const struct stat& file) { return HostDiskOfFile(file) != nullptr; }

bool HostDiskOffset(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& offset)
{
    uint64_t lba;
    HostDisk* disk = Locate(drive, head, cylinder, sector, lba);
    if (!disk)
        return false;
    offset = disk->format.dataOffset + lba * 512;
    return true;
}

bool HostDiskReadAt(uint8_t drive, uint64_t lba, uint8_t* buffer, std::string& why)
{
    HostDisk* disk = DiskOf(drive);
    std::string error;
    if (!disk)
        why = "no disk";
    else if (lba >= disk->bytes / 512)
        why = "lies past the end of the disk";
    else if (!ChannelRead(disk->channel, lba * 512, buffer, 512, error))
        why = "cannot be read: " + error;
    else
        return true;
    return false;
}

bool HostDiskLbaOfChs(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint64_t& lba)
{
    return Locate(drive, head, cylinder, sector, lba) != nullptr;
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
