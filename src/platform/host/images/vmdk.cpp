// VMDK (VMware), served by QEMU: a sparse file ("KDMV") with its text
// descriptor embedded, a text descriptor naming its extent files beside
// it, or an old sparse COWD file. QEMU reads zeros where grains, or tables
// behind the first grain, lie past the end of a sparse file (one that
// ends before its first grain it refuses: "File truncated") and where a
// flat extent is cut short (a missing one it refuses); a stream-optimized
// one it reads but fails every write to. The descriptor's ddb.geometry
// lines give the PC's geometry. Fields are little-endian.
#include "platform/host/images/formats.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include "layout/little_endian.h"

const ImageHeader HeaderOfVmdk = {"VMDK descriptor", "VMware gives the PC the descriptor's geometry.", nullptr};

namespace {
// A sparse file's header; sizes and offsets are in sectors.
constexpr int SparseMagic = 0x00;            // "KDMV"
constexpr int SparseFlags = 0x08;            // 32 bits
constexpr int SparseCapacity = 0x0C;         // 64 bits
constexpr int SparseGrain = 0x14;            // 64 bits
constexpr int SparseDescriptor = 0x1C;       // 64 bits: the embedded descriptor's sector
constexpr int SparseDescriptorSize = 0x24;   // 64 bits
constexpr int SparseTableEntries = 0x2C;     // 32 bits: grain table entries
constexpr int SparseDirectory = 0x38;        // 64 bits: all ones at the end of a stream
constexpr int SparseFirstGrain = 0x40;       // 64 bits
static_assert(SparseFlags + 4 == SparseCapacity && SparseCapacity + 8 == SparseGrain &&
                  SparseGrain + 8 == SparseDescriptor && SparseDescriptor + 8 == SparseDescriptorSize &&
                  SparseDescriptorSize + 8 == SparseTableEntries, "the header's fields lie back to back");
static_assert(SparseTableEntries + 4 + 8 == SparseDirectory && SparseDirectory + 8 == SparseFirstGrain,
              "the redundant directory lies between the entries and the directory");
constexpr uint32_t SparseCompressed = 1 << 16;   // flags: compressed grains, a stream
constexpr uint64_t DirectoryAtEnd = ~uint64_t(0);
constexpr uint64_t DescriptorLimit = 1 << 20;


bool IsSparse(const uint8_t* first) { return Starts(first, "KDMV", SparseMagic); }

bool IsVmdk(const ImageFile& image)
{
    return IsSparse(image.first) || Starts(image.first, "# Disk DescriptorFile") || Starts(image.first, "COWD");
}

// The value of `key = "value"` in a descriptor, empty where it is missing.
std::string DescriptorValue(const std::string& descriptor, const std::string& key)
{
    for (size_t line = 0; line < descriptor.size();) {
        size_t end = descriptor.find('\n', line);
        if (end == std::string::npos)
            end = descriptor.size();
        std::string text = descriptor.substr(line, end - line);
        line = end + 1;
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text.compare(start, key.size(), key) != 0)
            continue;
        size_t equals = text.find_first_not_of(" \t", start + key.size());
        if (equals == std::string::npos || text[equals] != '=')
            continue;
        size_t value = text.find_first_not_of(" \t", equals + 1);
        if (value == std::string::npos)
            return "";
        std::string rest = text.substr(value);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.pop_back();
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
            rest = rest.substr(1, rest.size() - 2);
        return rest;
    }
    return "";
}

// The text descriptor: the file itself when it is one, else the one a
// sparse header points at (empty where there is none).
bool ReadDescriptor(const ImageFile& image, std::string& descriptor, std::string& problem)
{
    const uint8_t* first = image.first;
    uint64_t offset = 0, length = std::min(image.bytes, DescriptorLimit);
    if (IsSparse(first)) {
        offset = LittleEndian64(first + SparseDescriptor) * 512;
        length = std::min(LittleEndian64(first + SparseDescriptorSize), DescriptorLimit / 512) * 512;
        if (!offset || offset >= image.bytes)
            return true;
        length = std::min(length, image.bytes - offset);
    }
    std::vector<uint8_t> text;
    if (!ReadImageBytes(image.fd, offset, length, image.path, text, problem))
        return false;
    descriptor.assign(text.begin(), std::find(text.begin(), text.end(), 0));
    return true;
}

uint64_t Number(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The BIOS geometry is what the PC's int 13h shows; the other is the
// disk's own, which a BIOS translates when it is larger.
HeaderWitness Witness(const std::string& descriptor)
{
    struct Keys {
        const char *cylinders, *heads, *sectors;
    };
    for (const Keys& keys : {Keys{"ddb.geometry.biosCylinders", "ddb.geometry.biosHeads", "ddb.geometry.biosSectors"},
                             Keys{"ddb.geometry.cylinders", "ddb.geometry.heads", "ddb.geometry.sectors"}}) {
        std::string cylinders = DescriptorValue(descriptor, keys.cylinders),
                    heads = DescriptorValue(descriptor, keys.heads),
                    sectors = DescriptorValue(descriptor, keys.sectors);
        if (!cylinders.empty() || !heads.empty() || !sectors.empty())
            return HeaderGives(HeaderOfVmdk, Number(cylinders), Number(heads), Number(sectors));
    }
    return HeaderGives(HeaderOfVmdk, 0, 0, 0);
}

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

// The grains of a sparse VMDK file, open on fd, all inside it. Directory
// and tables hold 32-bit sector numbers.
bool GrainsInFile(int fd, const uint8_t* first, const std::string& lead, const std::string& path, uint64_t bytes,
                  std::string& problem)
{
    uint64_t grain = LittleEndian64(first + SparseGrain) * 512, perTable = LittleEndian32(first + SparseTableEntries),
             diskBytes = LittleEndian64(first + SparseCapacity) * 512,
             directory = LittleEndian64(first + SparseDirectory);
    if (!grain || !perTable || grain > (1 << 30) || perTable > (1 << 20) || diskBytes >> 56)
        return true;   // QEMU refuses it itself
    if (bytes < LittleEndian64(first + SparseFirstGrain) * 512)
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
    else if (!flat && pread(fd, first, 512, 0) >= 4 && IsSparse(first))
        fits = LittleEndian32(first + SparseFlags) & SparseCompressed
                   ? RefuseStreamOptimized(path, problem)
                   : GrainsInFile(fd, first, lead + " is shorter than its header says", file, bytes, problem);
    close(fd);
    return fits;
}

bool DescriptorQemuCanServe(const std::string& descriptor, const std::string& path, std::string& problem)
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

bool SparseQemuCanServe(const ImageFile& image, const std::string& descriptor, std::string& problem)
{
    const uint8_t* first = image.first;
    if (LittleEndian32(first + SparseFlags) & SparseCompressed ||
        LittleEndian64(first + SparseDirectory) == DirectoryAtEnd ||
        DescriptorValue(descriptor, "createType") == "streamOptimized")
        return RefuseStreamOptimized(image.path, problem);
    // The embedded descriptor's extent is this file itself.
    return GrainsInFile(image.fd, first, image.path + " is a sparse VMDK image whose file is shorter than its header "
                        "says", image.path, image.bytes, problem);
}

bool UseVmdk(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    if (Starts(image.first, "COWD"))
        return ThroughQemu("vmdk", "a sparse VMDK image", format);
    std::string descriptor;
    bool sparse = IsSparse(image.first);
    if (!ReadDescriptor(image, descriptor, problem))
        return false;
    if (sparse ? !SparseQemuCanServe(image, descriptor, problem)
               : !DescriptorQemuCanServe(descriptor, image.path, problem))
        return false;
    format.witness = Witness(descriptor);
    return ThroughQemu("vmdk", sparse ? "a sparse VMDK image" : "a VMDK descriptor", format);
}
}  // namespace

const ImageFormatRow VmdkFormat = {IsVmdk, UseVmdk};
