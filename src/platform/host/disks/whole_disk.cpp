// A partition or a file system without partitions given as --disk, told
// from a whole disk by its first sector alone, before anything else is read.
#include "platform/host/disks/whole_disk.h"

#include <cstring>
#include "layout/boot_sector.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"

namespace {
constexpr uint8_t ShortJump = 0xEB, Nop = 0x90, NearJump = 0xE9;

bool PlainlyFat(const uint8_t* s)
{
    bool jump = (s[0] == ShortJump && s[2] == Nop) || s[0] == NearJump;
    unsigned cluster = s[BpbSectorsPerCluster], fats = s[BpbNumberOfFats];
    bool fatType = std::memcmp(s + EbpbFileSystemType, "FAT", 3) == 0 ||
                   std::memcmp(s + Fat32EbpbFileSystemType, "FAT", 3) == 0;
    return jump && LittleEndian16(s + BpbBytesPerSector) == BootSectorSize && cluster && !(cluster & (cluster - 1)) &&
           LittleEndian16(s + BpbReservedSectors) >= 1 && (fats == 1 || fats == 2) && fatType &&
           s[BootSignatureOffset] == BootSignature0 && s[BootSignatureOffset + 1] == BootSignature1;
}

bool IsPartitionTable(const uint8_t* mbr, uint64_t sectors)
{
    uint64_t from[PartitionEntryCount], to[PartitionEntryCount];
    int used = 0;
    for (int i = 0; i < PartitionEntryCount; ++i) {
        const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * i;
        if (entry[EntryBootIndicator] != 0 && entry[EntryBootIndicator] != ActiveBootIndicator)
            return false;
        if (entry[EntryType] == EmptyPartitionType)
            continue;
        uint64_t first = LittleEndian32(entry + EntryFirstSector), count = LittleEndian32(entry + EntrySectorCount);
        if (first == 0 || count == 0 || first + count > sectors)
            return false;
        for (int j = 0; j < used; ++j)
            if (first < to[j] && from[j] < first + count)
                return false;
        from[used] = first, to[used] = first + count, ++used;
    }
    return used > 0;
}
}  // namespace

bool IsPartitionNotDisk(const uint8_t* first, uint64_t sectors)
{
    return PlainlyFat(first) && !IsPartitionTable(first, sectors);
}

std::string PartitionNotDisk(const std::string& path)
{
    return path + " starts with a FAT boot sector, not a master boot record: it is a partition (or a disk "
                  "formatted without partitions), not a whole disk. tessark works on the whole disk, whose master "
                  "boot record lists the partitions: give --disk the disk the partition is on (for example "
                  "/dev/sda, not /dev/sda1)";
}
