// Images QEMU opens and then gets wrong, refused before anything is read
// through it. Where QEMU 7.2 refuses a damage itself, with its reason, the
// image is left to it (qemu-nbd's start fails, and the run passes its
// reason on); the walks here are of the damages QEMU opens without a sign,
// reading zeros where the sectors should be (measured with qemu-img info,
// qemu-io and qemu-nbd on damaged samples):
//   qcow2: refcount, L1 and L2 tables and clusters past the end: zeros;
//     an encrypted one QEMU refuses too, wanting its key ("Parameter
//     'encrypt.key-secret' is required"), and the refusal here says how to
//     make a plain copy;
//   VDI: block map and blocks past the end: zeros; of type 4
//     (differencing) with no parent UUID: read as a standalone image (a
//     link or parent UUID QEMU refuses: "non-NULL link UUID");
//   dynamic VHD: a differencing one is opened as a plain dynamic one; a
//     file cut short QEMU refuses ("free_data_block_offset points after
//     the end of file", "Invalid header magic");
//   sparse VMDK: grains past the end, and tables behind the first grain
//     past it: zeros (a file that ends before the first grain QEMU refuses:
//     "File truncated"); stream-optimized ones are read but not written;
//     a flat extent cut short: zeros (a missing extent QEMU refuses).
// The headers as the formats' published descriptions lay them out:
//
// qcow2 (big-endian): version at 4, cluster bits at 20, disk size at 24,
// crypt method at 32 (1 AES, 2 LUKS), L1 entries at 36 and the L1 table at
// 40, the refcount table at 48 and its clusters at 56; from version 3 the
// incompatible features at 72 (bit 2 an external data file, bit 4
// extended L2 entries of 16 bytes). L1 and L2 entries hold a host offset
// in bits 9-55; an L2 entry with bit 62 set is a compressed cluster whose
// offset takes the low 70 - cluster bits bits; bit 0 marks a zero cluster.
//
// VDI (little-endian): image type at 76 (4 a differencing image), the
// block map at 340 and the data at 344, the block size at 376, the blocks
// at 384. A map entry is a block's number in the data, FFFFFFFFh
// unallocated and FFFFFFFEh zeros.
//
// VHD (big-endian): the footer's data offset at 16 points at the dynamic
// header ("cxsparse"), the parent's name at 64 of it (256 UTF-16
// big-endian characters).
//
// Sparse VMDK (little-endian, "KDMV"): flags at 8 (bit 16 compressed
// grains), the capacity at 12 and the grain at 20 in sectors, the grain
// table entries at 44, the grain directory's sector at 56 (all ones: at
// the end of a stream), the first grain's sector at 64. Directory and
// tables hold 32-bit sector numbers.
#include "platform/host/disks/image_layouts.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
std::string Range(uint64_t from, uint64_t length)
{
    return "bytes " + std::to_string(from) + " to " + std::to_string(from + length - 1);
}

std::string Sectors(uint64_t byte, uint64_t length)
{
    return "guest sectors " + std::to_string(byte / 512) + " to " + std::to_string((byte + length) / 512 - 1);
}

// Whether `length` bytes at `offset` lie inside a file of `bytes` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t bytes)
{
    return offset <= bytes && length <= bytes - offset;
}

// `lead` says which file and what says how long it should be.
bool CutShort(const std::string& lead, const std::string& part, uint64_t bytes, std::string& problem)
{
    problem = lead + ": " + part + ", lies past the file's end (" + std::to_string(bytes) + " bytes).\n"
              "QEMU would read zeros there without an error, and tessark would take them for the disk's.\n"
              "The image is damaged or cut short: give the whole image";
    return false;
}

constexpr uint64_t HostOffsetBits = 0x00FFFFFFFFFFFE00ull;
constexpr int Qcow2Version = 4, Qcow2ClusterBits = 20, Qcow2Size = 24, Qcow2Crypt = 32, Qcow2L1Entries = 36,
              Qcow2L1Table = 40, Qcow2RefcountTable = 48, Qcow2RefcountClusters = 56, Qcow2Incompatible = 72;
constexpr uint64_t Qcow2ExternalData = 1 << 2, Qcow2ExtendedL2 = 1 << 4;

// The bytes of a cluster up to the end of its last subcluster in use, by
// an extended L2 entry's allocation bits.
uint64_t InUse(const uint8_t* bitmap, uint64_t cluster)
{
    uint64_t allocated = BigEndian(bitmap, 8) & 0xFFFFFFFF, last = 0;
    while (allocated >> last)
        ++last;
    return last * (cluster / 32);
}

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
}  // namespace

bool Qcow2QemuCanServe(int fd, const uint8_t* first, const std::string& path, uint64_t bytes, std::string& problem)
{
    if (uint64_t method = BigEndian(first + Qcow2Crypt, 4))
        return RefuseEncrypted(method, path, problem);
    uint64_t clusterBits = BigEndian(first + Qcow2ClusterBits, 4);
    if (clusterBits < 9 || clusterBits > 21)
        return true;   // QEMU refuses it itself
    const std::string lead = path + " is a qcow2 image whose file is shorter than its header says";
    uint64_t cluster = uint64_t(1) << clusterBits, diskBytes = BigEndian(first + Qcow2Size, 8),
             l1Entries = BigEndian(first + Qcow2L1Entries, 4), l1Table = BigEndian(first + Qcow2L1Table, 8),
             refcounts = BigEndian(first + Qcow2RefcountTable, 8),
             refcountBytes = BigEndian(first + Qcow2RefcountClusters, 4) * cluster,
             incompatible = BigEndian(first + Qcow2Version, 4) >= 3 ? BigEndian(first + Qcow2Incompatible, 8) : 0;
    if (!Inside(refcounts, refcountBytes, bytes))
        return CutShort(lead, "its refcount table, " + Range(refcounts, refcountBytes), bytes, problem);
    if (!Inside(l1Table, l1Entries * 8, bytes))
        return CutShort(lead, "its L1 table, " + Range(l1Table, l1Entries * 8), bytes, problem);
    std::vector<uint8_t> l1, l2;
    if (!ReadImageBytes(fd, l1Table, l1Entries * 8, path, l1, problem))
        return false;
    // An extended L2 entry allocates its cluster's 32 subclusters one by
    // one (bits 0-31 of its second word): the file may end inside the last
    // cluster, behind its last subcluster in use.
    bool extended = incompatible & Qcow2ExtendedL2;
    uint64_t entryBytes = extended ? 16 : 8, perTable = cluster / entryBytes, mapped = perTable * cluster;
    for (uint64_t i = 0; i < l1Entries && i * mapped < diskBytes; ++i) {
        uint64_t table = BigEndian(&l1[i * 8], 8) & HostOffsetBits;
        if (!table)
            continue;
        std::string maps = "the L2 table of " + Sectors(i * mapped, std::min(mapped, diskBytes - i * mapped)) + ", ";
        if (!Inside(table, cluster, bytes))
            return CutShort(lead, maps + Range(table, cluster), bytes, problem);
        if (incompatible & Qcow2ExternalData)
            continue;   // the clusters are in another file
        if (!ReadImageBytes(fd, table, cluster, path, l2, problem))
            return false;
        for (uint64_t j = 0; j < perTable && i * mapped + j * cluster < diskBytes; ++j) {
            uint64_t entry = BigEndian(&l2[j * entryBytes], 8), guest = i * mapped + j * cluster, host, needed;
            if (entry >> 62 & 1)   // compressed: its length is in the entry's other bits
                host = entry & ((uint64_t(1) << (70 - clusterBits)) - 1), needed = 1;
            else if (entry & 1)
                continue;
            else
                host = entry & HostOffsetBits, needed = extended ? InUse(&l2[j * entryBytes + 8], cluster) : cluster;
            if (host && needed && !Inside(host, needed, bytes))
                return CutShort(lead, "the cluster of " + Sectors(guest, std::min(cluster, diskBytes - guest)) +
                                          ", at " + Range(host, cluster), bytes, problem);
        }
    }
    return true;
}

namespace {
constexpr int VdiType = 76, VdiBlockMap = 340, VdiData = 344, VdiDiskSize = 368, VdiBlockSize = 376,
              VdiBlocks = 384;
constexpr uint64_t VdiDifferencing = 4, VdiUnallocated = 0xFFFFFFFE;   // and above: no block in the file

bool RefuseVdiSnapshot(const std::string& path, std::string& problem)
{
    std::string whole = ImageStem(path) + "-whole.vdi";
    problem = path + " is a VirtualBox snapshot, a differencing VDI image: the sectors it has not changed are in "
              "its parent image, which QEMU does not follow.\n"
              "Make a standalone image of it with VirtualBox's\n"
              "  VBoxManage clonemedium disk " + path + " " + whole + "\n"
              "and give --disk " + whole + "; or, if the snapshots' changes are not wanted, discard them and give "
              "the base image";
    return false;
}
}  // namespace

bool VdiQemuCanServe(int fd, const uint8_t* first, const std::string& path, uint64_t bytes, std::string& problem)
{
    // A snapshot's header links it to its parent, which QEMU refuses; the
    // type alone it takes for a standalone image.
    if (LittleEndian32(first + VdiType) == VdiDifferencing)
        return RefuseVdiSnapshot(path, problem);
    const std::string lead = path + " is a VDI image whose file is shorter than its header says";
    uint64_t map = LittleEndian32(first + VdiBlockMap), data = LittleEndian32(first + VdiData),
             block = LittleEndian32(first + VdiBlockSize), blocks = LittleEndian32(first + VdiBlocks),
             diskBytes = LittleEndian64(first + VdiDiskSize);
    if (!Inside(map, blocks * 4, bytes))
        return CutShort(lead, "its block map, " + Range(map, blocks * 4), bytes, problem);
    std::vector<uint8_t> entries;
    if (!block || !ReadImageBytes(fd, map, blocks * 4, path, entries, problem))
        return problem.empty();
    for (uint64_t n = 0; n < blocks && n * block < diskBytes; ++n) {
        uint64_t entry = LittleEndian32(&entries[n * 4]), at = data + entry * block;
        if (entry < VdiUnallocated && !Inside(at, block, bytes))
            return CutShort(lead, "the block of " + Sectors(n * block, std::min(block, diskBytes - n * block)) +
                                      ", at " + Range(at, block), bytes, problem);
    }
    return true;
}

namespace {
constexpr int VhdDataOffset = 16, VhdType = 60;
constexpr int DynamicParentName = 64, DynamicParentNameBytes = 512, DynamicHeaderBytes = 1024;
constexpr uint64_t VhdDifferencing = 4;

// The parent's name as the header keeps it, UTF-16 big-endian, in UTF-8.
std::string ParentName(const uint8_t* name)
{
    std::string text;
    for (int i = 0; i + 1 < DynamicParentNameBytes; i += 2) {
        uint32_t c = uint32_t(name[i]) << 8 | name[i + 1];
        if (!c)
            break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < DynamicParentNameBytes) {
            uint32_t low = uint32_t(name[i + 2]) << 8 | name[i + 3];
            if (low >= 0xDC00 && low < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), i += 2;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000))
            text += '?';   // not for the terminal; half a pair is no character
        else if (c < 0x80)
            text += char(c);
        else if (c < 0x800)
            text += char(0xC0 | c >> 6), text += char(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            text += char(0xE0 | c >> 12), text += char(0x80 | (c >> 6 & 0x3F)), text += char(0x80 | (c & 0x3F));
        else
            text += char(0xF0 | c >> 18), text += char(0x80 | (c >> 12 & 0x3F)), text += char(0x80 | (c >> 6 & 0x3F)),
                text += char(0x80 | (c & 0x3F));
    }
    return text;
}

bool RefuseDifferencingVhd(const std::string& path, const std::string& parent, std::string& problem)
{
    problem = path + " is a differencing VHD image: the sectors it has not changed are in its parent, " +
              (parent.empty() ? "which its header does not name" : parent) + ".\n"
              "QEMU would open it as a plain dynamic VHD without the parent: the disk would read as zeros, and a "
              "write would give it a block whose bitmap hides the parent's master boot record, FATs and root "
              "directory from Virtual PC and 86Box.\n"
              "Merge it into its parent with the disk tool of the emulator that made it, and give --disk the "
              "merged disk";
    return false;
}
}  // namespace

bool VhdQemuCanServe(int fd, const uint8_t* footer, const std::string& path, uint64_t bytes, std::string& problem)
{
    // A dynamic VHD cut short anywhere (its header, its table or a block)
    // QEMU refuses itself, naming the damage; a differencing one it opens.
    if (BigEndian(footer + VhdType, 4) != VhdDifferencing)
        return true;
    uint64_t header = BigEndian(footer + VhdDataOffset, 8);
    std::vector<uint8_t> dynamic;
    if (!Inside(header, DynamicHeaderBytes, bytes))
        return RefuseDifferencingVhd(path, "", problem);
    if (!ReadImageBytes(fd, header, DynamicHeaderBytes, path, dynamic, problem))
        return false;
    bool sparse = std::memcmp(dynamic.data(), "cxsparse", 8) == 0;
    return RefuseDifferencingVhd(path, sparse ? ParentName(&dynamic[DynamicParentName]) : "", problem);
}

namespace {
constexpr int VmdkFlags = 8, VmdkCapacity = 12, VmdkGrain = 20, VmdkTableEntries = 44, VmdkDirectory = 56,
              VmdkFirstGrain = 64;
constexpr uint64_t VmdkCompressed = 1 << 16, VmdkDirectoryAtEnd = ~uint64_t(0);

bool RefuseStreamOptimized(const std::string& path, std::string& problem)
{
    std::string sparse = ImageStem(path) + "-sparse.vmdk";
    problem = path + " is a stream-optimized VMDK image (its grains are compressed): QEMU reads it but fails "
              "every write to it.\n"
              "Convert it to a sparse VMDK with\n"
              "  qemu-img convert -O vmdk -o subformat=monolithicSparse " + path + " " + sparse + "\n"
              "(qemu-img is in Debian's package qemu-utils) and give --disk " + sparse;
    return false;
}
}  // namespace

namespace {
// The grains of a sparse VMDK file, open on fd, all inside it.
bool GrainsInFile(int fd, const uint8_t* first, const std::string& lead, const std::string& path, uint64_t bytes,
                  std::string& problem)
{
    uint64_t grain = LittleEndian64(first + VmdkGrain) * 512, perTable = LittleEndian32(first + VmdkTableEntries),
             diskBytes = LittleEndian64(first + VmdkCapacity) * 512,
             directory = LittleEndian64(first + VmdkDirectory);
    if (!grain || !perTable || grain > (1 << 30) || perTable > (1 << 20) || diskBytes >> 56)
        return true;   // QEMU refuses it itself
    if (bytes < LittleEndian64(first + VmdkFirstGrain) * 512)
        return true;   // so it does a file that ends before its first grain, where the tables lie
    uint64_t mapped = grain * perTable, tables = (diskBytes + mapped - 1) / mapped;
    if (directory > bytes / 512 || !Inside(directory * 512, tables * 4, bytes))
        return CutShort(lead, "its grain directory, " + Range(directory * 512, tables * 4), bytes, problem);
    std::vector<uint8_t> entries, table;
    if (!ReadImageBytes(fd, directory * 512, tables * 4, path, entries, problem))
        return false;
    for (uint64_t i = 0; i < tables; ++i) {
        uint64_t at = LittleEndian32(&entries[i * 4]) * 512;
        if (!at)
            continue;
        std::string maps = "the grain table of " + Sectors(i * mapped, std::min(mapped, diskBytes - i * mapped)) + ", ";
        if (!Inside(at, perTable * 4, bytes))
            return CutShort(lead, maps + Range(at, perTable * 4), bytes, problem);
        if (!ReadImageBytes(fd, at, perTable * 4, path, table, problem))
            return false;
        for (uint64_t j = 0; j < perTable && i * mapped + j * grain < diskBytes; ++j) {
            // 0 is a grain never written, 1 one of zeros.
            uint64_t sector = LittleEndian32(&table[j * 4]), guest = i * mapped + j * grain;
            if (sector > 1 && !Inside(sector * 512, grain, bytes))
                return CutShort(lead, "the grain of " + Sectors(guest, std::min(grain, diskBytes - guest)) + ", at " +
                                          Range(sector * 512, grain), bytes, problem);
        }
    }
    return true;
}

struct Extent {
    uint64_t sectors = 0, offset = 0;   // offset: a flat extent's first sector in its file
    std::string type, file;
};

// RW 8192 FLAT "disk-flat.vmdk" 0: access, sectors, type, file, offset.
bool ParseExtent(const std::string& line, Extent& extent)
{
    size_t quote = line.find('"'), end = quote == std::string::npos ? quote : line.find('"', quote + 1);
    if (end == std::string::npos)
        return false;
    std::string access, sectors;
    size_t at = line.find_first_not_of(" \t");
    auto word = [&](std::string& into) {
        size_t stop = line.find_first_of(" \t", at);
        into = line.substr(at, stop - at);
        at = line.find_first_not_of(" \t", stop);
        return at != std::string::npos && at < quote;
    };
    if (at == std::string::npos || at >= quote || !word(access) || !word(sectors))
        return false;
    extent.type = line.substr(at, line.find_first_of(" \t", at) - at);
    if (access != "RW" && access != "RDONLY" && access != "NOACCESS")
        return false;
    extent.sectors = std::strtoull(sectors.c_str(), nullptr, 10);
    extent.file = line.substr(quote + 1, end - quote - 1);
    extent.offset = std::strtoull(line.c_str() + end + 1, nullptr, 10);
    return true;
}

// The extent files a descriptor names, beside it: a flat one must hold its
// sectors, a sparse one its grains.
bool ExtentQemuCanServe(const Extent& extent, const std::string& path, std::string& problem)
{
    bool flat = extent.type == "FLAT" || extent.type == "VMFS";
    if ((!flat && extent.type != "SPARSE") || extent.file.empty())
        return true;
    size_t slash = path.rfind('/');
    std::string file = extent.file[0] == '/' || slash == std::string::npos ? extent.file
                                                                           : path.substr(0, slash + 1) + extent.file;
    std::string lead = path + " is a VMDK descriptor whose extent " + extent.file;
    // One that cannot be opened QEMU refuses itself, naming it.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            close(fd);
        return true;
    }
    uint64_t bytes = uint64_t(info.st_size);
    if (S_ISBLK(info.st_mode) && ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        bytes = 0;
    uint8_t first[512] = {};
    bool fits = true;
    if (flat && !Inside(extent.offset * 512, extent.sectors * 512, bytes))
        fits = CutShort(lead + " is shorter than the descriptor says", "its extent of " +
                        std::to_string(extent.sectors) + " sectors, " + Range(extent.offset * 512, extent.sectors * 512),
                        bytes, problem);
    else if (!flat && pread(fd, first, 512, 0) >= 4 && std::memcmp(first, "KDMV", 4) == 0)
        fits = LittleEndian32(first + VmdkFlags) & VmdkCompressed
                   ? RefuseStreamOptimized(path, problem)
                   : GrainsInFile(fd, first, lead + " is shorter than its header says", file, bytes, problem);
    close(fd);
    return fits;
}
}  // namespace

bool VmdkDescriptorQemuCanServe(const std::string& descriptor, const std::string& path, std::string& problem)
{
    if (DescriptorValue(descriptor, "createType") == "streamOptimized")
        return RefuseStreamOptimized(path, problem);
    for (size_t line = 0; line < descriptor.size();) {
        size_t end = std::min(descriptor.find('\n', line), descriptor.size());
        Extent extent;
        if (ParseExtent(descriptor.substr(line, end - line), extent) && !ExtentQemuCanServe(extent, path, problem))
            return false;
        line = end + 1;
    }
    return true;
}

bool SparseVmdkQemuCanServe(int fd, const uint8_t* first, const std::string& descriptor, const std::string& path,
                            uint64_t bytes, std::string& problem)
{
    if (LittleEndian32(first + VmdkFlags) & VmdkCompressed ||
        LittleEndian64(first + VmdkDirectory) == VmdkDirectoryAtEnd ||
        DescriptorValue(descriptor, "createType") == "streamOptimized")
        return RefuseStreamOptimized(path, problem);
    // The embedded descriptor's extent is this file itself.
    return GrainsInFile(fd, first, path + " is a sparse VMDK image whose file is shorter than its header says", path,
                        bytes, problem);
}
