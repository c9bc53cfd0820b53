// VDI (VirtualBox), served by QEMU. QEMU opens one whose block map or
// blocks lie past the end of the file and reads zeros there, and takes a
// differencing one (type 4) without a parent UUID for a standalone image
// (a link or parent UUID it refuses: "non-NULL link UUID"). Its header
// gives the PC's geometry. Fields are little-endian.
#include "platform/host/images/formats.h"

#include <algorithm>
#include "layout/little_endian.h"

const ImageHeader HeaderOfVdi = {"VDI header", "VirtualBox gives the PC the header's geometry.", nullptr};

namespace {
constexpr int VdiSignature = 0x40;          // 7F 10 DA BE
constexpr int VdiHeaderSize = 0x48;         // 32 bits, from here on
constexpr int VdiType = 0x4C;               // 32 bits: 4 a differencing image
constexpr int VdiBlockMap = 0x154;          // 32 bits: the map's offset
constexpr int VdiData = 0x158;              // 32 bits: the blocks' offset
constexpr int VdiLegacyGeometry = 0x15C;    // cylinders, heads, sectors, sector size: 32 bits each
constexpr int VdiDiskSize = 0x170;          // 64 bits
constexpr int VdiBlockSize = 0x178;         // 32 bits
constexpr int VdiBlocks = 0x180;            // 32 bits
constexpr int VdiLchsGeometry = 0x1C8;      // as the legacy one: the geometry the BIOS sees
constexpr uint32_t VdiLchsHeaderSize = 400; // a header that holds the LCHS geometry
static_assert(VdiBlockMap + 4 == VdiData && VdiData + 4 == VdiLegacyGeometry, "map, data, geometry back to back");
static_assert(VdiLegacyGeometry + 16 <= VdiDiskSize && VdiLchsGeometry + 16 <= 512, "inside the first sector");
static_assert(VdiHeaderSize + VdiLchsHeaderSize >= VdiLchsGeometry + 16, "a header of 400 bytes holds it");
constexpr uint32_t VdiDifferencing = 4;
// A map entry is a block's number in the data; FFFFFFFFh unallocated,
// FFFFFFFEh zeros: no block in the file.
constexpr uint64_t VdiNoBlock = 0xFFFFFFFE;


bool IsVdi(const ImageFile& image) { return Starts(image.first, "\x7F\x10\xDA\xBE", VdiSignature); }

bool RefuseSnapshot(const std::string& path, std::string& problem)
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

bool BlocksInFile(const ImageFile& image, std::string& problem)
{
    const uint8_t* first = image.first;
    const std::string lead = image.path + " is a VDI image whose file is shorter than its header says";
    uint64_t map = LittleEndian32(first + VdiBlockMap), data = LittleEndian32(first + VdiData),
             block = LittleEndian32(first + VdiBlockSize), blocks = LittleEndian32(first + VdiBlocks),
             diskBytes = LittleEndian64(first + VdiDiskSize);
    if (!Inside(map, blocks * 4, image.bytes))
        return CutShort(lead, "its block map, " + Range(map, blocks * 4), image.bytes, problem);
    std::vector<uint8_t> entries;
    if (!block || !ReadImageBytes(image.fd, map, blocks * 4, image.path, entries, problem))
        return problem.empty();
    for (uint64_t n = 0; n < blocks && n * block < diskBytes; ++n) {
        uint64_t entry = LittleEndian32(&entries[n * 4]), at = data + entry * block;
        if (entry < VdiNoBlock && !Inside(at, block, image.bytes))
            return CutShort(lead, "the block of " + Sectors(n * block, std::min(block, diskBytes - n * block)) +
                                      ", at " + Range(at, block), image.bytes, problem);
    }
    return true;
}

// The LCHS geometry where the header is long enough to hold it and it is
// set, else the legacy one.
HeaderWitness Witness(const uint8_t* first)
{
    const uint8_t* lchs = first + VdiLchsGeometry;
    bool hasLchs = LittleEndian32(first + VdiHeaderSize) >= VdiLchsHeaderSize && LittleEndian32(lchs + 4);
    const uint8_t* geometry = hasLchs ? lchs : first + VdiLegacyGeometry;
    return HeaderGives(HeaderOfVdi, LittleEndian32(geometry), LittleEndian32(geometry + 4), LittleEndian32(geometry + 8));
}

bool UseVdi(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    // A snapshot's header links it to its parent, which QEMU refuses; the
    // type alone it takes for a standalone image.
    if (LittleEndian32(image.first + VdiType) == VdiDifferencing)
        return RefuseSnapshot(image.path, problem);
    if (!BlocksInFile(image, problem))
        return false;
    format.witness = Witness(image.first);
    return ThroughQemu("vdi", "a VDI image", format);
}
}  // namespace

const ImageFormatRow VdiFormat = {IsVdi, UseVdi};
