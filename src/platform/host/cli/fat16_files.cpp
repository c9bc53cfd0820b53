// The FAT16 reads of --check, each sector through HostDiskReadAt: the
// channel every read of the disk takes, whatever its format.
#include "platform/host/cli/fat16_files.h"

#include <cstring>
#include "layout/boot_sector.h"
#include "layout/directory_entry.h"
#include "layout/little_endian.h"
#include "platform/host/disks/disks.h"

namespace {
// Reads a FAT16 partition without changing it: its layout, its root directory and the contents of
// a file. OpenFat16 must succeed first, as it fills the Fat16Partition whose sector numbers the
// other reads build on. These numbers count from the partition's start, and ReadPartitionSector
// alone adds that start.
constexpr uint16_t SectorBytes = 512;

// A power of two has a single bit set, so 8 & 7 is 0 while 12 & 11 is 8. Zero is refused apart, as
// it would pass the bit test.
bool PowerOfTwo(unsigned value) { return value && !(value & (value - 1)); }

// Why the BPB is not FAT16's, or empty.
std::string NotFat16(const Fat16Partition& p)
{
    const uint8_t* s = p.bootSector;
    if (s[BootSignatureOffset] != BootSignature0 || s[BootSignatureOffset + 1] != BootSignature1)
        return "its first sector has no 55h AAh signature";
    if (LittleEndian16(s + BpbBytesPerSector) != SectorBytes)
        return "its BPB gives " + std::to_string(LittleEndian16(s + BpbBytesPerSector)) +
               " bytes per sector, the loader takes 512";
    if (!PowerOfTwo(p.sectorsPerCluster) || p.reservedSectors == 0 || p.numberOfFats == 0 || p.rootEntries == 0 ||
        p.sectorsPerFat == 0)
        return "its BPB gives no FAT16 layout (sectors per cluster, reserved sectors, FATs, root entries or "
               "sectors per FAT)";
    if (p.totalSectors <= p.firstDataSector)
        return "its BPB leaves no room for data";
    // FAT's type follows from the cluster count alone, not from a label in the boot sector.
    if (p.clusters < Fat16MinClusters || p.clusters > Fat16MaxClusters)
        return "it has " + std::to_string(p.clusters) + " clusters, " +
               (p.clusters < Fat16MinClusters ? "which is FAT12" : "which is FAT32") + " (FAT16 has " +
               std::to_string(Fat16MinClusters) + " to " + std::to_string(Fat16MaxClusters) + ")";
    return "";
}
}  // namespace

bool ReadPartitionSector(const Fat16Partition& partition, uint32_t sector, uint8_t* buffer, std::string& problem)
{
    std::string why;
    // Added in 64 bits, so a start near the 32-bit limit cannot wrap round to a low sector.
    if (HostDiskReadAt(partition.drive, uint64_t(partition.start) + sector, buffer, why))
        return true;
    problem = "sector " + std::to_string(uint64_t(partition.start) + sector) + " of the disk " + why;
    return false;
}

// The fields are filled before they are judged, so after a false return `p` holds values that must
// not be used.
bool OpenFat16(uint8_t drive, uint32_t start, Fat16Partition& p, std::string& problem)
{
    p.drive = drive;
    p.start = start;
    if (!ReadPartitionSector(p, 0, p.bootSector, problem))
        return false;
    const uint8_t* s = p.bootSector;
    p.reservedSectors = LittleEndian16(s + BpbReservedSectors);
    p.rootEntries = LittleEndian16(s + BpbRootEntries);
    p.sectorsPerFat = LittleEndian16(s + BpbSectorsPerFat);
    p.sectorsPerCluster = s[BpbSectorsPerCluster];
    p.numberOfFats = s[BpbNumberOfFats];
    // The 16-bit count is 0 when the size does not fit it; the 32-bit field then holds the size.
    p.totalSectors = LittleEndian16(s + BpbTotalSectors16) ? LittleEndian16(s + BpbTotalSectors16)
                                                            : LittleEndian32(s + BpbTotalSectors32);
    p.heads = LittleEndian16(s + BpbHeads);
    p.sectorsPerTrack = LittleEndian16(s + BpbSectorsPerTrack);
    p.hiddenSectors = LittleEndian32(s + BpbHiddenSectors);
    // With 1 reserved sector and 2 FATs of 256 sectors the root starts at sector 513; 512 entries
    // of 32 bytes take 32 sectors, so data starts at 545.
    p.rootStart = p.reservedSectors + uint32_t(p.numberOfFats) * p.sectorsPerFat;
    p.rootSectors = (uint32_t(p.rootEntries) * DirectoryEntrySize + SectorBytes - 1) / SectorBytes;
    p.firstDataSector = p.rootStart + p.rootSectors;
    // Guards against a division by zero and against an unsigned subtraction that would wrap to a
    // huge count.
    p.clusters = p.sectorsPerCluster && p.totalSectors > p.firstDataSector
                     ? (p.totalSectors - p.firstDataSector) / p.sectorsPerCluster
                     : 0;
    problem = NotFat16(p);
    return problem.empty();
}

// Returns true when the search was carried out, found or not; `entry.found` tells which. `name`
// must be 11 bytes in directory form, padded with blanks.
bool SearchRoot(const Fat16Partition& p, const char* name, RootEntry& entry, std::string& problem)
{
    entry = RootEntry{};
    uint8_t sector[SectorBytes];
    for (uint32_t index = 0; index < p.rootEntries; ++index) {
        // A sector holds 16 entries: entry 18 is at byte 64 of the root's second sector. Offset 0
        // marks the moment to read the next sector.
        uint32_t offset = index % (SectorBytes / DirectoryEntrySize) * DirectoryEntrySize;
        if (offset == 0) {
            entry.lastSectorRead = p.rootStart + index / (SectorBytes / DirectoryEntrySize);
            if (!ReadPartitionSector(p, entry.lastSectorRead, sector, problem))
                return false;
        }
        // No entry follows this mark, so the search ends without reading further sectors.
        if (sector[offset + EntryName] == EntryEndOfDirectory)
            return true;
        if (std::memcmp(sector + offset + EntryName, name, DirectoryNameLength) == 0) {
            entry.found = true;
            std::memcpy(entry.bytes, sector + offset, DirectoryEntrySize);
            return true;
        }
    }
    return true;
}

bool IsFileEntry(const RootEntry& entry)
{
    return entry.found && !(entry.bytes[EntryAttributes] & (AttributeVolumeLabel | AttributeDirectory));
}

uint32_t ClusterSector(const Fat16Partition& p, uint16_t cluster)
{
    // `cluster` must be 2 or more. With 8 sectors per cluster, cluster 5 starts 24 sectors into
    // the data.
    return p.firstDataSector + uint32_t(cluster - FirstDataCluster) * p.sectorsPerCluster;
}

bool ReadFileBytes(const Fat16Partition& p, const RootEntry& entry, uint32_t limit, std::vector<uint8_t>& bytes,
                   std::string& problem)
{
    uint32_t size = LittleEndian32(entry.bytes + EntryFileSize), wanted = size < limit ? size : limit;
    uint16_t cluster = LittleEndian16(entry.bytes + EntryFirstCluster);
    bytes.clear();
    uint8_t sector[SectorBytes];
    for (uint32_t steps = 0; bytes.size() < wanted; ++steps) {
        // Valid clusters run from 2 to clusters + 1, so free, bad and end marks all stop here. The
        // step count ends a chain that runs in a circle.
        if (cluster < FirstDataCluster || cluster >= p.clusters + FirstDataCluster || steps > p.clusters) {
            problem = "its cluster chain ends before its size, " + std::to_string(size) + " bytes";
            return false;
        }
        for (uint8_t n = 0; n < p.sectorsPerCluster && bytes.size() < wanted; ++n) {
            if (!ReadPartitionSector(p, ClusterSector(p, cluster) + n, sector, problem))
                return false;
            // The last sector is taken in part: of 1,700 bytes, three sectors give 1,536 and the
            // fourth 164.
            size_t take = std::min<size_t>(SectorBytes, wanted - bytes.size());
            bytes.insert(bytes.end(), sector, sector + take);
        }
        // FAT entries are two bytes: cluster 300 is at byte 600, which is byte 88 of the FAT's
        // second sector.
        uint32_t at = uint32_t(cluster) * 2;
        if (!ReadPartitionSector(p, p.reservedSectors + at / SectorBytes, sector, problem))
            return false;
        cluster = LittleEndian16(sector + at % SectorBytes);
    }
    return true;
}

std::string DottedName(const char* directoryName)
{
    std::string base(directoryName, DirectoryBaseLength), extension(directoryName + DirectoryBaseLength,
                                                                    DirectoryNameLength - DirectoryBaseLength);
    // For an all-blank part npos + 1 wraps to 0, and the whole part is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

std::string DirectoryName(const std::string& dotted)
{
    size_t dot = dotted.find('.');
    std::string base = dotted.substr(0, dot), extension = dot == std::string::npos ? "" : dotted.substr(dot + 1);
    // Pads with blanks or cuts to 8 and 3 characters: IO.SYS becomes "IO      SYS". Case is kept,
    // so the caller must give capitals to match an entry.
    base.resize(DirectoryBaseLength, ' ');
    extension.resize(DirectoryNameLength - DirectoryBaseLength, ' ');
    return base + extension;
}
