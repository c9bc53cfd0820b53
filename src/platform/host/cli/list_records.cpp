// The records --list prints, in words or as JSON.
#include "platform/host/cli/list_records.h"

#include <sys/stat.h>
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/terminal/page.h"

std::string SectorField(const uint8_t* bytes, int length)
{
    return std::string(reinterpret_cast<const char*>(bytes), size_t(length));
}

std::string FileSystemField(const uint8_t* sector)
{
    if (sector[EbpbSignature] == EbpbSignatureValue)
        return SectorField(sector + EbpbFileSystemType, FileSystemTypeLength);
    if (sector[Fat32EbpbSignature] == EbpbSignatureValue)
        return SectorField(sector + Fat32EbpbFileSystemType, FileSystemTypeLength);
    return "";
}

BackupFound FindBackup()
{
    BackupFound backup;
    backup.name = HostBackupShownName();
    uint16_t error = HostFileOpenForReading(BACKUP_FILE_NAME);
    struct stat status;
    if (error == 0 && HostOpenFileStatus(status) && IsHostDisk(status)) {
        HostFileClose();
        error = FileIsADisk;
    }
    if (error == 0) {
        error = HostFileRead(backup.file.data(), BackupSize, backup.bytes);
        HostFileClose();
    }
    using State = BackupFound::State;
    backup.state = error == DosFileNotFound ? State::None
                   : error == FileIsADisk   ? State::IsADisk
                   : error == FileNotRegular ? State::NotRegular
                   : error != 0             ? State::Unreadable
                   : backup.bytes < BackupSize ? State::Short
                                               : State::Saved;
    return backup;
}

std::string BackupStateWords(const BackupFound& backup)
{
    switch (backup.state) {
    case BackupFound::State::None: return "none";
    case BackupFound::State::IsADisk: return "not used: it is one of the disks";
    case BackupFound::State::NotRegular: return "not used: a link or not a regular file";
    case BackupFound::State::Unreadable: return "cannot be read";
    case BackupFound::State::Short:
        return "not used: " + std::to_string(backup.bytes) + " bytes, a backup has " + std::to_string(BackupSize);
    case BackupFound::State::Saved: break;
    }
    return "saved from hard disk " + std::to_string(backup.RecordedDisk()) + ", partition " +
           std::to_string(backup.RecordedPartition());
}

namespace {
BackupRelation RelationOf(const BackupFound& backup, uint8_t drive, int partition, bool ofItsFileSystem)
{
    if (!backup.Sector())
        return BackupRelation::NoBackup;
    bool recordedHere = backup.RecordedDisk() == drive - 0x80 && backup.RecordedPartition() == partition;
    if (ofItsFileSystem)
        return recordedHere ? BackupRelation::Holds : BackupRelation::RecordedElsewhere;
    return recordedHere ? BackupRelation::RecordedHereOtherFileSystem : BackupRelation::Foreign;
}

// Its first sector where the partition lies (its LBA field), as
// --show-geometry reads its BPB: a geometry in conflict cannot lead the
// read astray. Then what the program makes of it.
void Examine(PartitionFound& p, uint8_t drive, const HostGeometry& g, const BackupFound& backup)
{
    if (p.type == EmptyPartitionType)
        return;
    if (!HostDiskReadAt(drive, p.firstSector, p.sector.data(), p.readFailure)) {
        p.read = PartitionFound::Read::Failed;
        return;
    }
    if (p.sector[BootSignatureOffset] != BootSignature0 || p.sector[BootSignatureOffset + 1] != BootSignature1) {
        p.read = PartitionFound::Read::NoSignature;
        return;
    }
    p.read = PartitionFound::Read::BootSector;
    p.found = ExamineSector(p.sector.data(), backup.Sector(), uint16_t(g.heads), uint8_t(g.sectorsPerTrack),
                            p.firstSector);
    // The dialogue reads it at its CHS start, which a geometry in conflict puts elsewhere.
    p.chsReachable = HostDiskLbaOfChs(drive, p.head, p.cylinderByte, p.sectorByte, p.chsReached);
    p.chsInGeometry = ChsInGeometry(g.heads, g.sectorsPerTrack, p.head, ChsSectorOf(p.sectorByte));
    p.backup = RelationOf(backup, drive, p.number, p.found.savedOfItsFileSystem);
}

// The table drawn by the dialogue's own code on the in-memory page, so it
// is the table the dialogue shows; each row's mark as it computed it.
std::string DrawTable(DiskFound& disk)
{
    TextScreen& screen = Page().screen;
    screen.Clear(0x07);
    screen.cursorColumn = screen.cursorRow = 0;
    DrawPartitionTable(uint8_t(disk.number));
    std::string table = screen.Text(Page().encoding);
    table.erase(0, table.find_first_not_of('\n'));
    table.erase(table.find_last_not_of('\n') + 1);
    for (PartitionFound& p : disk.partitions) {
        char oemName[OemNameLength + 1];
        p.mark = PartitionRowMark(uint8_t(p.number), oemName);
        p.tableOemName = oemName;
    }
    return table;
}
}  // namespace

bool FindPartitions(const BackupFound& backup, std::vector<DiskFound>& disks, std::string& problem)
{
    for (uint8_t n = 0; HostDiskPath(0x80 + n); ++n) {
        DiskFound disk;
        disk.number = n;
        disk.drive = uint8_t(0x80 + n);
        disk.path = HostDiskPath(disk.drive);
        uint8_t mbr[BootSectorSize];
        if (!DiskRead(disk.drive, MasterBootHead, MasterBootCylinder, MasterBootSector, mbr)) {
            problem = "cannot read the master boot record of " + disk.path;
            return false;
        }
        HostDiskGeometry(disk.drive, disk.geometry.heads, disk.geometry.sectorsPerTrack);
        if (const char* conflict = HostDiskConflict(disk.drive))
            disk.conflict = conflict;
        for (int i = 0; i < PartitionEntryCount; ++i) {
            const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * i;
            PartitionFound& p = disk.partitions[i];
            p.number = i;
            p.bootIndicator = entry[EntryBootIndicator];
            p.type = entry[EntryType];
            p.head = entry[EntryStartHead];
            p.cylinderByte = entry[EntryStartCylinder];
            p.sectorByte = entry[EntryStartSector];
            p.firstSector = LittleEndian32(entry + EntryFirstSector);
            p.sectorCount = LittleEndian32(entry + EntrySectorCount);
        }
        disk.table = DrawTable(disk);
        for (PartitionFound& p : disk.partitions)
            Examine(p, disk.drive, disk.geometry, backup);
        disks.push_back(disk);
    }
    return true;
}
