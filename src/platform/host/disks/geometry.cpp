// The geometry of a host disk and the CHS-to-LBA rule of its transfers.
#include "platform/host/disks/geometry.h"

#include <vector>
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"

namespace {
struct ChsPair {
    uint32_t cylinder, head, sector;
    uint64_t lba;
    int partition;
    bool start;
};

void AddPair(std::vector<ChsPair>& pairs, const uint8_t* chs, uint64_t lba, int partition, bool start)
{
    uint32_t head = chs[ChsHead], sector = ChsSectorOf(chs[ChsSector]),
             cylinder = ChsCylinderOf(chs[ChsCylinder], chs[ChsSector]);
    if (sector != 0 && cylinder != 1023)
        pairs.push_back({cylinder, head, sector, lba, partition, start});
}

bool PairFits(const ChsPair& pair, uint32_t heads, uint32_t sectorsPerTrack)
{
    return ChsInGeometry(heads, sectorsPerTrack, pair.head, pair.sector) &&
           LbaOfChsAddress(heads, sectorsPerTrack, pair.cylinder, pair.head, pair.sector) == pair.lba;
}

bool Fits(const std::vector<ChsPair>& pairs, uint64_t heads, uint64_t sectorsPerTrack)
{
    for (const ChsPair& pair : pairs)
        if (!PairFits(pair, heads, sectorsPerTrack))
            return false;
    return true;
}

// The usable pairs of the table's entries, or none without a signature.
std::vector<ChsPair> UsablePairs(const uint8_t* mbr)
{
    std::vector<ChsPair> pairs;
    if (mbr[BootSignatureOffset] != BootSignature0 || mbr[BootSignatureOffset + 1] != BootSignature1)
        return pairs;
    for (int i = 0; i < PartitionEntryCount; ++i) {
        const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * i;
        uint32_t first = LittleEndian32(entry + EntryFirstSector), count = LittleEndian32(entry + EntrySectorCount);
        if (entry[EntryType] == EmptyPartitionType || count == 0)
            continue;
        AddPair(pairs, entry + EntryStartHead, first, i, true);
        AddPair(pairs, entry + EntryEndHead, uint64_t(first) + count - 1, i, false);
    }
    return pairs;
}
}  // namespace

bool GeometryFromPartitionTable(const uint8_t* mbr, HostGeometry& geometry, std::string& reason)
{
    if (mbr[BootSignatureOffset] != BootSignature0 || mbr[BootSignatureOffset + 1] != BootSignature1) {
        reason = "no partition table (no 55h AAh signature)";
        return false;
    }
    std::vector<ChsPair> pairs = UsablePairs(mbr);
    if (pairs.empty()) {
        reason = "the partition table has no entry whose CHS fields can be used";
        return false;
    }
    // At most 255 x 63 candidates: trying them all is simpler than solving
    // the equations and cannot miss a second solution.
    int found = 0;
    for (int sectorsPerTrack = 1; sectorsPerTrack <= 63; ++sectorsPerTrack)
        for (int heads = 1; heads <= 255; ++heads)
            if (Fits(pairs, heads, sectorsPerTrack) && found++ == 0)
                geometry = {heads, sectorsPerTrack};
    if (found == 1)
        return true;
    reason = found == 0 ? "the partition table's CHS and LBA fields fit no geometry"
                        : "the partition table's CHS and LBA fields fit more than one geometry";
    return false;
}

bool GeometryContradictsTable(const uint8_t* mbr, const HostGeometry& geometry, std::string& contradiction)
{
    for (const ChsPair& pair : UsablePairs(mbr)) {
        if (PairFits(pair, geometry.heads, geometry.sectorsPerTrack))
            continue;
        std::string where = "partition " + std::to_string(pair.partition) + (pair.start ? " starts at" : " ends at") +
                            " cylinder " + std::to_string(pair.cylinder) + ", head " + std::to_string(pair.head) +
                            ", sector " + std::to_string(pair.sector);
        std::string under = std::to_string(geometry.heads) + "/" + std::to_string(geometry.sectorsPerTrack);
        if (!ChsInGeometry(geometry.heads, geometry.sectorsPerTrack, pair.head, pair.sector))
            contradiction = where + ", which " + under + " cannot address, and its LBA field says sector " +
                            std::to_string(pair.lba);
        else
            contradiction = where + ", which is sector " +
                            std::to_string(LbaOfChsAddress(geometry.heads, geometry.sectorsPerTrack, pair.cylinder,
                                                           pair.head, pair.sector)) +
                            " under " + under + ", but its LBA field says " + std::to_string(pair.lba);
        return true;
    }
    return false;
}

bool FromImageHeader(GeometrySource source) { return source == GeometrySource::ImageHeader; }

std::string GeometrySourceText(GeometrySource source, const char* header)
{
    switch (source) {
    case GeometrySource::Given: return "given with --geometry";
    case GeometrySource::ImageHeader: return std::string("from the ") + header;
    case GeometrySource::PartitionTable: return "from the partition table";
    case GeometrySource::BiosRule: break;
    }
    return "from the BIOS translation for the disk's size";
}

HostGeometry BiosTranslation(uint64_t sectors)
{
    for (int heads : {16, 32, 64, 128})
        if (sectors <= uint64_t(1024) * heads * 63)
            return {heads, 63};
    return {255, 63};
}

namespace {
// As SeaBIOS and the Bochs BIOS round it: size / 63 / 1024, whole, then up
// to the next head count of the five (measured on both under QEMU).
HostGeometry LbaAsBiosesRoundIt(uint64_t sectors)
{
    uint64_t heads = sectors / 63 / 1024;
    for (int step : {16, 32, 64, 128})
        if (heads <= uint64_t(step))
            return {step, 63};
    return {255, 63};
}

void Add(std::vector<TranslatedGeometry>& found, const HostGeometry& geometry, unsigned translation)
{
    if (geometry.heads < 1 || geometry.heads > 255)
        return;
    for (TranslatedGeometry& known : found)
        if (known.geometry.heads == geometry.heads && known.geometry.sectorsPerTrack == geometry.sectorsPerTrack) {
            known.translations |= translation;
            return;
        }
    found.push_back({geometry, translation});
}
}  // namespace

std::vector<TranslatedGeometry> BiosTranslationsOf(uint64_t cylinders, const HostGeometry& drive, uint64_t sectors)
{
    std::vector<TranslatedGeometry> found;
    if (cylinders <= 1024)
        return found;
    uint64_t driveSectors = cylinders * uint64_t(drive.heads) * uint64_t(drive.sectorsPerTrack);
    for (uint64_t size : {driveSectors, sectors}) {
        Add(found, BiosTranslation(size), TranslationLba);
        Add(found, LbaAsBiosesRoundIt(size), TranslationLba);
    }
    uint64_t large = cylinders;
    int heads = drive.heads;
    while (large > 1024) {
        large >>= 1;
        heads <<= 1;
        if (heads > 127)
            break;
    }
    Add(found, {heads, drive.sectorsPerTrack}, TranslationLarge);
    Add(found, drive, TranslationNone);
    return found;
}

std::string TranslationNames(unsigned translations)
{
    std::string names;
    if (translations & TranslationLba)
        names = "LBA-assisted";
    if (translations & TranslationLarge)
        names += names.empty() ? "LARGE" : " or LARGE";
    if (names.empty())
        return "no translation";
    return names + (translations & TranslationNone ? " translation or none" : " translation");
}

bool LbaOfChs(const HostGeometry& geometry, uint64_t sectors, uint8_t head, uint8_t cylinderByte,
              uint8_t sectorByte, uint64_t& lba)
{
    // The entry's encoding is the BIOS's: the sector byte is CL, the cylinder byte CH.
    uint8_t sector = ChsSectorOf(sectorByte);
    if (!ChsInGeometry(geometry.heads, geometry.sectorsPerTrack, head, sector))
        return false;
    lba = LbaOfChsAddress(geometry.heads, geometry.sectorsPerTrack, ChsCylinderOf(cylinderByte, sectorByte), head, sector);
    return lba < sectors;
}
