// qcow2 (QEMU's own format), served by QEMU; it keeps no geometry. QEMU
// opens one whose refcount, L1 or L2 tables or clusters lie past the end
// of the file and reads zeros there; an encrypted one it refuses too,
// wanting its key ("Parameter 'encrypt.key-secret' is required"), and the
// refusal here says how to make a plain copy. Fields are big-endian.
#include "platform/host/images/formats.h"

#include <algorithm>
#include "layout/big_endian.h"

namespace {
constexpr int Qcow2Magic = 0x00;               // "QFI\xFB"
constexpr int Qcow2Version = 0x04;             // 32 bits
constexpr int Qcow2ClusterBits = 0x14;         // 32 bits
constexpr int Qcow2Size = 0x18;                // 64 bits: the disk's bytes
constexpr int Qcow2CryptMethod = 0x20;         // 32 bits: 1 AES, 2 LUKS
constexpr int Qcow2L1Entries = 0x24;           // 32 bits
constexpr int Qcow2L1Table = 0x28;             // 64 bits
constexpr int Qcow2RefcountTable = 0x30;       // 64 bits
constexpr int Qcow2RefcountClusters = 0x38;    // 32 bits
constexpr int Qcow2Incompatible = 0x48;        // 64 bits, from version 3 on
static_assert(Qcow2ClusterBits + 4 == Qcow2Size && Qcow2Size + 8 == Qcow2CryptMethod &&
                  Qcow2CryptMethod + 4 == Qcow2L1Entries && Qcow2L1Entries + 4 == Qcow2L1Table &&
                  Qcow2L1Table + 8 == Qcow2RefcountTable && Qcow2RefcountTable + 8 == Qcow2RefcountClusters,
              "the header's fields lie back to back");
static_assert(Qcow2Incompatible + 8 <= 512, "the header read is the first sector");
constexpr uint64_t Qcow2ExternalData = 1 << 2, Qcow2ExtendedL2 = 1 << 4;   // incompatible features
// L1 and L2 entries hold a host offset in bits 9-55; an L2 entry with bit
// 62 set is a compressed cluster whose offset takes the low 70 - cluster
// bits bits; bit 0 marks a zero cluster.
constexpr uint64_t HostOffsetBits = 0x00FFFFFFFFFFFE00ull;
constexpr int L2Compressed = 62;

bool IsQcow2(const ImageFile& image) { return Starts(image.first, "QFI\xFB", Qcow2Magic); }

bool RefuseEncrypted(uint64_t method, const std::string& path, std::string& problem)
{
    std::string stem = ImageStem(path);
    problem = path + " is an encrypted qcow2 image (" + (method == 1 ? "AES" : method == 2 ? "LUKS" : "method " +
              std::to_string(method)) + "): QEMU needs its key to read a sector of it, and tessark has no way to "
              "give QEMU a key.\n"
              "Make a copy without encryption, the key in a file KEYFILE, with\n"
              "  qemu-img convert --object secret,id=key,file=KEYFILE --image-opts "
              "driver=qcow2,file.filename=" + path + ",encrypt.key-secret=key -O qcow2 " + stem + "-plain.qcow2\n"
              "and give --disk " + stem + "-plain.qcow2";
    return false;
}

// The bytes of a cluster up to the end of its last subcluster in use, by
// an extended L2 entry's allocation bits.
uint64_t InUse(const uint8_t* bitmap, uint64_t cluster)
{
    uint64_t allocated = BigEndian64(bitmap) & 0xFFFFFFFF, last = 0;
    while (allocated >> last)
        ++last;
    return last * (cluster / 32);
}

struct Header {
    uint64_t clusterBits, cluster, diskBytes, l1Entries, l1Table, refcounts, refcountBytes, incompatible;
};

// Of a header whose cluster bits are 9 to 21.
Header ReadHeader(const uint8_t* first)
{
    Header h;
    h.clusterBits = BigEndian32(first + Qcow2ClusterBits);
    h.cluster = uint64_t(1) << h.clusterBits;
    h.diskBytes = BigEndian64(first + Qcow2Size);
    h.l1Entries = BigEndian32(first + Qcow2L1Entries);
    h.l1Table = BigEndian64(first + Qcow2L1Table);
    h.refcounts = BigEndian64(first + Qcow2RefcountTable);
    h.refcountBytes = BigEndian32(first + Qcow2RefcountClusters) * h.cluster;
    h.incompatible = BigEndian32(first + Qcow2Version) >= 3 ? BigEndian64(first + Qcow2Incompatible) : 0;
    return h;
}

// The clusters one L2 table maps, all inside the file. An extended L2
// entry allocates its cluster's 32 subclusters one by one (bits 0-31 of
// its second word): the file may end inside the last cluster, behind its
// last subcluster in use.
bool ClustersInFile(const ImageFile& image, const Header& h, const std::vector<uint8_t>& l2, uint64_t firstGuest,
                    const std::string& lead, std::string& problem)
{
    bool extended = h.incompatible & Qcow2ExtendedL2;
    uint64_t entryBytes = extended ? 16 : 8, perTable = h.cluster / entryBytes;
    for (uint64_t j = 0; j < perTable && firstGuest + j * h.cluster < h.diskBytes; ++j) {
        uint64_t entry = BigEndian64(&l2[j * entryBytes]), guest = firstGuest + j * h.cluster, host, needed;
        if (entry >> L2Compressed & 1)   // compressed: its length is in the entry's other bits
            host = entry & ((uint64_t(1) << (70 - h.clusterBits)) - 1), needed = 1;
        else if (entry & 1)
            continue;
        else
            host = entry & HostOffsetBits, needed = extended ? InUse(&l2[j * entryBytes + 8], h.cluster) : h.cluster;
        if (host && needed && !Inside(host, needed, image.bytes))
            return CutShort(lead, "the cluster of " + Sectors(guest, std::min(h.cluster, h.diskBytes - guest)) +
                                      ", at " + Range(host, h.cluster), image.bytes, problem);
    }
    return true;
}

bool TablesInFile(const ImageFile& image, std::string& problem)
{
    uint32_t clusterBits = BigEndian32(image.first + Qcow2ClusterBits);
    if (clusterBits < 9 || clusterBits > 21)
        return true;   // QEMU refuses it itself
    Header h = ReadHeader(image.first);
    const std::string lead = image.path + " is a qcow2 image whose file is shorter than its header says";
    if (!Inside(h.refcounts, h.refcountBytes, image.bytes))
        return CutShort(lead, "its refcount table, " + Range(h.refcounts, h.refcountBytes), image.bytes, problem);
    if (!Inside(h.l1Table, h.l1Entries * 8, image.bytes))
        return CutShort(lead, "its L1 table, " + Range(h.l1Table, h.l1Entries * 8), image.bytes, problem);
    std::vector<uint8_t> l1, l2;
    if (!ReadImageBytes(image.fd, h.l1Table, h.l1Entries * 8, image.path, l1, problem))
        return false;
    uint64_t mapped = h.cluster / (h.incompatible & Qcow2ExtendedL2 ? 16 : 8) * h.cluster;
    for (uint64_t i = 0; i < h.l1Entries && i * mapped < h.diskBytes; ++i) {
        uint64_t table = BigEndian64(&l1[i * 8]) & HostOffsetBits;
        if (!table)
            continue;
        std::string maps = "the L2 table of " + Sectors(i * mapped, std::min(mapped, h.diskBytes - i * mapped)) + ", ";
        if (!Inside(table, h.cluster, image.bytes))
            return CutShort(lead, maps + Range(table, h.cluster), image.bytes, problem);
        if (h.incompatible & Qcow2ExternalData)
            continue;   // the clusters are in another file
        if (!ReadImageBytes(image.fd, table, h.cluster, image.path, l2, problem) ||
            !ClustersInFile(image, h, l2, i * mapped, lead, problem))
            return false;
    }
    return true;
}

bool UseQcow2(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    if (uint64_t method = BigEndian32(image.first + Qcow2CryptMethod))
        return RefuseEncrypted(method, image.path, problem);
    if (!TablesInFile(image, problem))
        return false;
    format.witness = HeaderSilent(NoImageHeader, "a qcow2 image keeps no geometry");
    return ThroughQemu("qcow2", "a qcow2 image", format);
}
}  // namespace

const ImageFormatRow Qcow2Format = {IsQcow2, UseQcow2};
