// The table is drawn by the dialogue's own code on the in-memory page and
// printed from there, so it is the table the dialogue shows. Below it, for
// each partition, its boot sector's fields from the BIOS parameter block
// and what the program makes of them: the new sector in place, a BPB that
// fits the disk, the backup its own. Both in the locale's characters, as
// the transcript is.
#include "platform/host/cli/list.h"

#include <cstring>
#include "layout/backup_record.h"
#include "layout/boot_sector.h"
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/disks/disks.h"
#include "platform/host/files/dos_files.h"
#include "platform/host/terminal/page.h"
#include "platform/platform.h"

namespace {
// Characters of a sector as the dialogue shows them.
std::string Field(const uint8_t* bytes, int length)
{
    return TextFromCp437(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)), Page().encoding);
}

std::string FileSystem(const uint8_t* sector)
{
    if (sector[EbpbSignature] == EbpbSignatureValue)
        return Field(sector + EbpbFileSystemType, FileSystemTypeLength);
    if (sector[Fat32EbpbSignature] == EbpbSignatureValue)
        return Field(sector + Fat32EbpbFileSystemType, FileSystemTypeLength);
    return "-";
}

// The backup file as a restore would read it: the sector and where it came
// from, or null with what is wrong.
const uint8_t* ReadBackup(uint8_t (&backup)[BackupSize], std::string& state)
{
    uint16_t error = HostFileOpenForReading(BACKUP_FILE_NAME);
    struct stat status;
    if (error == 0 && HostOpenFileStatus(status) && IsHostDisk(status)) {
        HostFileClose();
        error = FileIsADisk;
    }
    uint16_t done = 0;
    if (error == 0) {
        error = HostFileRead(backup, BackupSize, done);
        HostFileClose();
    }
    if (error == DosFileNotFound)
        state = "none";
    else if (error == FileNotRegular || error == FileIsADisk)
        state = error == FileIsADisk ? "not used: it is one of the disks" : "not used: a link or not a regular file";
    else if (error != 0)
        state = "cannot be read";
    else if (done < BackupSize)
        state = "not used: " + std::to_string(done) + " bytes, a backup has " + std::to_string(BackupSize);
    else
        state = "saved from hard disk " + std::to_string(backup[BootSectorSize]) + ", partition " +
                std::to_string(backup[BootSectorSize + 1]);
    return error == 0 && done == BackupSize ? backup : nullptr;
}

// Below the partition's row: the new sector, the BPB and the backup, each in a line.
void ShowFindings(FILE* out, uint8_t drive, int partition, const uint8_t* entry, const uint8_t* sector,
                  const uint8_t* backup)
{
    int heads = 0, sectorsPerTrack = 0;
    HostDiskGeometry(drive, heads, sectorsPerTrack);
    uint32_t start = LittleEndian32(entry + EntryFirstSector);
    SectorFindings found = ExamineSector(sector, backup, uint16_t(heads), uint8_t(sectorsPerTrack), start);
    const char* indent = "              ";
    std::fprintf(out, "%sthe new boot sector is %s\n", indent, found.newLoader ? "installed" : "not installed");
    std::fprintf(out, "%sthe BPB %s the disk (%d/%d, partition at sector %u)\n", indent,
                 found.bpbFitsDisk ? "fits" : "does not fit", heads, sectorsPerTrack, unsigned(start));
    // The row above was read where the partition lies; the dialogue reads
    // it at its CHS start, which a geometry in conflict puts elsewhere.
    uint8_t head = entry[EntryStartHead], cylinderByte = entry[EntryStartCylinder], sectorByte = entry[EntryStartSector];
    uint64_t reached = 0;
    bool reachable = HostDiskLbaOfChs(drive, head, cylinderByte, sectorByte, reached);
    if (!reachable || reached != start) {
        std::string chs = "its CHS start (cylinder " + std::to_string(ChsCylinderOf(cylinderByte, sectorByte)) +
                          ", head " + std::to_string(head) + ", sector " + std::to_string(ChsSectorOf(sectorByte)) + ")";
        std::string under = " under " + std::to_string(heads) + "/" + std::to_string(sectorsPerTrack);
        std::string lands = reachable ? "is sector " + std::to_string(reached) + under + ", not " + std::to_string(start)
                            : ChsInGeometry(heads, sectorsPerTrack, head, ChsSectorOf(sectorByte))
                                ? "lies past the end of the disk" + under
                                : "does not exist" + under;
        std::fprintf(out, "%s%s %s%s\n", indent, chs.c_str(), lands.c_str(),
                     HostDiskConflict(drive) ? ": the geometry is in conflict with the partition table (above)" : "");
    }
    if (!backup)
        return;
    bool recordedHere = backup[BootSectorSize] == drive - 0x80 && backup[BootSectorSize + 1] == partition;
    std::string name = HostBackupShownName();
    if (found.savedOfItsFileSystem && recordedHere)
        std::fprintf(out, "%s%s: holds its old boot sector\n", indent, name.c_str());
    else if (found.savedOfItsFileSystem)
        std::fprintf(out, "%s%s: of this file system, but recorded for hard disk %u, partition %u\n", indent, name.c_str(),
                     backup[BootSectorSize], backup[BootSectorSize + 1]);
    else if (recordedHere)
        std::fprintf(out, "%s%s: recorded for it, but of another file system\n", indent, name.c_str());
    else
        std::fprintf(out, "%s%s: not this partition's (another file system)\n", indent, name.c_str());
}

void ShowBootSectors(FILE* out, uint8_t drive, const uint8_t* mbr, const uint8_t* backup)
{
    std::fprintf(out, "   Partition  OEM name  File system  Heads  Sectors per track  Hidden sectors\n");
    for (int partition = 0; partition < PartitionEntryCount; ++partition) {
        const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * partition;
        uint8_t sector[BootSectorSize];
        uint32_t first = LittleEndian32(entry + EntryFirstSector);
        std::string why;
        std::fprintf(out, "   %5d      ", partition);
        // Where the partition lies (its LBA field), as --show-geometry reads
        // its BPB: a geometry in conflict cannot lead the read astray.
        if (entry[EntryType] == EmptyPartitionType)
            std::fprintf(out, "(empty)\n");
        else if (!HostDiskReadAt(drive, first, sector, why))
            std::fprintf(out, "(its first sector, sector %u, %s)\n", unsigned(first), why.c_str());
        else if (sector[BootSignatureOffset] != BootSignature0 || sector[BootSignatureOffset + 1] != BootSignature1)
            std::fprintf(out, "(no boot sector: no 55h AAh signature)\n");
        else {
            std::fprintf(out, "%s  %-11s  %5u  %17u  %14u\n", Field(sector + OemNameOffset, OemNameLength).c_str(),
                         FileSystem(sector).c_str(), LittleEndian16(sector + BpbHeads), LittleEndian16(sector + BpbSectorsPerTrack),
                         LittleEndian32(sector + BpbHiddenSectors));
            ShowFindings(out, drive, partition, entry, sector, backup);
        }
    }
}
}  // namespace

bool ListHostPartitions(FILE* out, std::string& problem)
{
    uint8_t saved[BackupSize];
    std::string state;
    const uint8_t* backup = ReadBackup(saved, state);
    std::fprintf(out, "%s: %s\n\n", HostBackupShownName().c_str(), state.c_str());
    for (uint8_t disk = 0; HostDiskPath(0x80 + disk); ++disk) {
        uint8_t drive = 0x80 + disk, mbr[BootSectorSize];
        if (!DiskRead(drive, MasterBootHead, MasterBootCylinder, MasterBootSector, mbr)) {
            problem = std::string("cannot read the master boot record of ") + HostDiskPath(drive);
            return false;
        }
        TextScreen& screen = Page().screen;
        screen.Clear(0x07);
        screen.cursorColumn = screen.cursorRow = 0;
        DrawPartitionTable(disk);
        std::string table = screen.Text(Page().encoding);
        table.erase(0, table.find_first_not_of('\n'));
        table.erase(table.find_last_not_of('\n') + 1);
        std::fprintf(out, "%shard disk %d (BIOS drive %02Xh): %s\n", disk ? "\n" : "", disk, drive, HostDiskPath(drive));
        // The table's OEM names are read at the CHS starts through that geometry, as the dialogue reads them.
        if (const char* conflict = HostDiskConflict(drive))
            std::fprintf(out, "   conflict: %s\n", conflict);
        std::fprintf(out, "%s\n\n", table.c_str());
        ShowBootSectors(out, drive, mbr, backup);
    }
    return true;
}
