// The table is drawn by the dialogue's own code on the in-memory page and
// printed from there, so it is the table the dialogue shows. Below it, for
// each partition, its boot sector's fields from the BIOS parameter block
// and what the program makes of them: the new sector in place, a BPB that
// fits the disk, the backup its own. Both in the locale's characters, as
// the transcript is.
#include "platform/host/cli/list.h"

#include "layout/chs.h"
#include "layout/little_endian.h"
#include "platform/host/cli/list_records.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/page.h"

namespace {
// Characters of a sector as the dialogue shows them.
std::string Shown(const std::string& characters)
{
    return TextFromCp437(characters, Page().encoding);
}

// Below the partition's row: the new sector, the BPB and the backup, each in a line.
void ShowFindings(FILE* out, const DiskFound& disk, const PartitionFound& p, const BackupFound& backup)
{
    const int heads = disk.geometry.heads, sectorsPerTrack = disk.geometry.sectorsPerTrack;
    const char* indent = "              ";
    std::fprintf(out, "%sthe new boot sector is %s\n", indent, p.found.newLoader ? "installed" : "not installed");
    std::fprintf(out, "%sthe BPB %s the disk (%d/%d, partition at sector %u)\n", indent,
                 p.found.bpbFitsDisk ? "fits" : "does not fit", heads, sectorsPerTrack, unsigned(p.firstSector));
    // The row above was read where the partition lies; the dialogue reads
    // it at its CHS start, which a geometry in conflict puts elsewhere.
    if (!p.ChsReachesStart()) {
        std::string chs = "its CHS start (cylinder " + std::to_string(ChsCylinderOf(p.cylinderByte, p.sectorByte)) +
                          ", head " + std::to_string(p.head) + ", sector " + std::to_string(ChsSectorOf(p.sectorByte)) + ")";
        std::string under = " under " + std::to_string(heads) + "/" + std::to_string(sectorsPerTrack);
        std::string lands = p.chsReachable ? "is sector " + std::to_string(p.chsReached) + under + ", not " +
                                                 std::to_string(p.firstSector)
                            : p.chsInGeometry ? "lies past the end of the disk" + under
                                              : "does not exist" + under;
        std::fprintf(out, "%s%s %s%s\n", indent, chs.c_str(), lands.c_str(),
                     disk.conflict.empty() ? "" : ": the geometry is in conflict with the partition table (above)");
    }
    const char* name = backup.name.c_str();
    switch (p.backup) {
    case BackupRelation::NoBackup: break;
    case BackupRelation::Holds: std::fprintf(out, "%s%s: holds its old boot sector\n", indent, name); break;
    case BackupRelation::RecordedElsewhere:
        std::fprintf(out, "%s%s: of this file system, but recorded for hard disk %u, partition %u\n", indent, name,
                     backup.RecordedDisk(), backup.RecordedPartition());
        break;
    case BackupRelation::RecordedHereOtherFileSystem:
        std::fprintf(out, "%s%s: recorded for it, but of another file system\n", indent, name);
        break;
    case BackupRelation::Foreign:
        std::fprintf(out, "%s%s: not this partition's (another file system)\n", indent, name);
        break;
    }
}

void ShowBootSectors(FILE* out, const DiskFound& disk, const BackupFound& backup)
{
    std::fprintf(out, "   Partition  OEM name  File system  Heads  Sectors per track  Hidden sectors\n");
    for (const PartitionFound& p : disk.partitions) {
        std::fprintf(out, "   %5d      ", p.number);
        const uint8_t* sector = p.sector.data();
        switch (p.read) {
        case PartitionFound::Read::Empty: std::fprintf(out, "(empty)\n"); break;
        case PartitionFound::Read::Failed:
            std::fprintf(out, "(its first sector, sector %u, %s)\n", unsigned(p.firstSector), p.readFailure.c_str());
            break;
        case PartitionFound::Read::NoSignature: std::fprintf(out, "(no boot sector: no 55h AAh signature)\n"); break;
        case PartitionFound::Read::BootSector: {
            std::string fileSystem = FileSystemField(sector);
            std::fprintf(out, "%s  %-11s  %5u  %17u  %14u\n", Shown(SectorField(sector + OemNameOffset, OemNameLength)).c_str(),
                         fileSystem.empty() ? "-" : Shown(fileSystem).c_str(), LittleEndian16(sector + BpbHeads),
                         LittleEndian16(sector + BpbSectorsPerTrack), LittleEndian32(sector + BpbHiddenSectors));
            ShowFindings(out, disk, p, backup);
            break;
        }
        }
    }
}
}  // namespace

bool ListHostPartitions(FILE* out, std::string& problem)
{
    BackupFound backup = FindBackup();
    std::vector<DiskFound> disks;
    bool found = FindPartitions(backup, disks, problem);
    std::fprintf(out, "%s: %s\n\n", backup.name.c_str(), BackupStateWords(backup).c_str());
    for (const DiskFound& disk : disks) {
        std::fprintf(out, "%shard disk %d (BIOS drive %02Xh): %s\n", disk.number ? "\n" : "", disk.number, disk.drive,
                     disk.path.c_str());
        // The table's OEM names are read at the CHS starts through that geometry, as the dialogue reads them.
        if (!disk.conflict.empty())
            std::fprintf(out, "   conflict: %s\n", disk.conflict.c_str());
        std::fprintf(out, "%s\n\n", disk.table.c_str());
        ShowBootSectors(out, disk, backup);
    }
    return found;
}
