// The table is drawn by the dialogue's own code on the in-memory page and
// printed from there, so it is the table the dialogue shows. Below it, for
// each partition, its boot sector's fields from the BIOS parameter block.
// Both in the locale's characters, as the transcript is.
#include "platform/host/host_list.h"

#include <cstring>
#include "layout/boot_sector.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"
#include "platform/host/cp437.h"
#include "platform/host/host_disks.h"
#include "platform/host/host_session.h"
#include "platform/platform.h"

namespace {
// Characters of a sector as the dialogue shows them.
std::string Field(const uint8_t* bytes, int length)
{
    return TextFromCp437(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)), Host().encoding);
}

std::string FileSystem(const uint8_t* sector)
{
    if (sector[EbpbSignature] == EbpbSignatureValue)
        return Field(sector + EbpbFileSystemType, FileSystemTypeLength);
    if (sector[Fat32EbpbSignature] == EbpbSignatureValue)
        return Field(sector + Fat32EbpbFileSystemType, FileSystemTypeLength);
    return "-";
}

void ShowBootSectors(FILE* out, uint8_t drive, const uint8_t* mbr)
{
    std::fprintf(out, "   Partition  OEM name  File system  Heads  Sectors per track  Hidden sectors\n");
    for (int partition = 0; partition < 4; ++partition) {
        const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * partition;
        uint8_t sector[512];
        std::fprintf(out, "   %5d      ", partition);
        if (entry[EntryType] == EmptyPartitionType)
            std::fprintf(out, "(empty)\n");
        else if (!DiskRead(drive, entry[EntryStartHead], entry[EntryStartCylinder], entry[EntryStartSector], sector))
            std::fprintf(out, "(its first sector cannot be read through this geometry)\n");
        else if (sector[BootSignatureOffset] != BootSignature0 || sector[BootSignatureOffset + 1] != BootSignature1)
            std::fprintf(out, "(no boot sector: no 55h AAh signature)\n");
        else
            std::fprintf(out, "%s  %-11s  %5u  %17u  %14u\n", Field(sector + OemNameOffset, OemNameLength).c_str(),
                         FileSystem(sector).c_str(), LittleEndian16(sector + BpbHeads), LittleEndian16(sector + BpbSectorsPerTrack),
                         LittleEndian32(sector + BpbHiddenSectors));
    }
}
}  // namespace

bool ListHostPartitions(FILE* out, std::string& problem)
{
    for (uint8_t disk = 0; HostDiskPath(0x80 + disk); ++disk) {
        uint8_t drive = 0x80 + disk, mbr[512];
        if (!DiskRead(drive, MasterBootHead, MasterBootCylinder, MasterBootSector, mbr)) {
            problem = std::string("cannot read the master boot record of ") + HostDiskPath(drive);
            return false;
        }
        TextScreen& screen = Host().screen;
        screen.Clear(0x07);
        screen.cursorColumn = screen.cursorRow = 0;
        DrawPartitionTable(disk);
        std::string table = screen.Text(Host().encoding);
        table.erase(0, table.find_first_not_of('\n'));
        table.erase(table.find_last_not_of('\n') + 1);
        std::fprintf(out, "%shard disk %d (BIOS drive %02Xh): %s\n", disk ? "\n" : "", disk, drive, HostDiskPath(drive));
        // The rows below are read through that geometry, and may be of other sectors.
        if (const char* conflict = HostDiskConflict(drive))
            std::fprintf(out, "   conflict: %s\n", conflict);
        std::fprintf(out, "%s\n\n", table.c_str());
        ShowBootSectors(out, drive, mbr);
    }
    return true;
}
