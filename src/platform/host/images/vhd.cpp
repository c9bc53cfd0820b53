// VHD (Virtual PC, 86Box, QEMU's "vpc"): a 512-byte footer at the end of
// the file, and a copy of it at the start of a dynamic or differencing
// one. A fixed VHD is raw sectors before its footer, used in place; a
// dynamic one goes through QEMU; a differencing one QEMU would open as a
// plain dynamic one without its parent (QEMU refuses a dynamic VHD cut
// short itself: "free_data_block_offset points after the end of file",
// "Invalid header magic"). Fields are big-endian.
#include "platform/host/images/formats.h"

#include "layout/big_endian.h"
#include "platform/host/text/utf8.h"

const ImageHeader HeaderOfVhd = {
    "VHD footer",
    // QEMU 7.2 with its SeaBIOS, measured by int 13h AH=08h.
    "86Box and Virtual PC give the PC the footer's geometry; QEMU gives it the table's when the table has 16 heads "
    "or fewer, else 16 heads and 63 sectors per track as its BIOS translates them for the disk's size.",
    "86Box and Virtual PC take the footer's geometry as the drive's, and their BIOS gives the PC a translation of "
    "it; QEMU gives it the table's geometry when the table has 16 heads or fewer, else 16 heads and 63 sectors per "
    "track as its BIOS translates them for the disk's size.",
};

namespace {
constexpr int VhdFooterSize = 512;
constexpr int VhdCookie = 0x00;            // "conectix"
constexpr int VhdDataOffset = 0x10;        // 64 bits: the dynamic header
constexpr int VhdCurrentSize = 0x30;       // 64 bits: the disk's bytes
constexpr int VhdGeometry = 0x38;          // cylinders (16 bits), heads, sectors per track
constexpr int VhdDiskType = 0x3C;          // 32 bits
constexpr int VhdChecksum = 0x40;          // ones' complement of the sum of the other bytes
static_assert(VhdCurrentSize + 8 == VhdGeometry && VhdGeometry + 4 == VhdDiskType &&
                  VhdDiskType + 4 == VhdChecksum, "size, geometry, type and checksum lie back to back");
static_assert(VhdChecksum + 4 <= VhdFooterSize, "inside the footer");
constexpr uint32_t VhdFixed = 2, VhdDynamic = 3, VhdDifferencing = 4;

// The dynamic header the footer's data offset points at.
constexpr int DynamicHeaderSize = 1024;
constexpr int DynamicCookie = 0x00;        // "cxsparse"
constexpr int DynamicParentName = 0x40;    // UTF-16 big-endian
constexpr int DynamicParentNameSize = 512;
static_assert(DynamicParentName + DynamicParentNameSize <= DynamicHeaderSize, "inside the header");


bool IsFooter(const uint8_t* sector) { return sector && Starts(sector, "conectix", VhdCookie); }
uint32_t DiskType(const uint8_t* footer) { return BigEndian32(footer + VhdDiskType); }

// A dynamic or differencing VHD keeps a copy at the start; a fixed one's
// first sector is the disk's own.
bool CopyAtStart(const uint8_t* first) { return IsFooter(first) && DiskType(first) != VhdFixed; }

bool IsVhd(const ImageFile& image) { return CopyAtStart(image.first) || IsFooter(image.last); }

bool ChecksumHolds(const uint8_t* footer)
{
    uint32_t sum = 0;
    for (int i = 0; i < VhdFooterSize; ++i)
        if (i < VhdChecksum || i >= VhdChecksum + 4)
            sum += footer[i];
    return uint32_t(~sum) == BigEndian32(footer + VhdChecksum);
}

HeaderWitness FooterWitness(const uint8_t* footer)
{
    return HeaderGives(HeaderOfVhd, BigEndian16(footer + VhdGeometry), footer[VhdGeometry + 2], footer[VhdGeometry + 3]);
}

// The parent's name as the header keeps it, UTF-16 big-endian, in UTF-8.
std::string ParentName(const uint8_t* name)
{
    std::string text;
    for (int i = 0; i + 1 < DynamicParentNameSize; i += 2) {
        uint32_t c = BigEndian16(name + i);
        if (!c)
            break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < DynamicParentNameSize) {
            uint32_t low = BigEndian16(name + i + 2);
            if (low >= 0xDC00 && low < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), i += 2;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000))
            text += '?';   // not for the terminal; half a pair is no character
        else
            AppendUtf8(text, c);
    }
    return text;
}

bool RefuseDifferencing(const std::string& path, const std::string& parent, std::string& problem)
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

// A differencing VHD, refused with its parent's name where its dynamic
// header gives one.
bool RefuseWithParent(const ImageFile& image, const uint8_t* footer, std::string& problem)
{
    uint64_t header = BigEndian64(footer + VhdDataOffset);
    std::vector<uint8_t> dynamic;
    if (!Inside(header, DynamicHeaderSize, image.bytes))
        return RefuseDifferencing(image.path, "", problem);
    if (!ReadImageBytes(image.fd, header, DynamicHeaderSize, image.path, dynamic, problem))
        return false;
    bool sparse = Starts(dynamic.data(), "cxsparse", DynamicCookie);
    return RefuseDifferencing(image.path, sparse ? ParentName(&dynamic[DynamicParentName]) : "", problem);
}

bool UseFixed(const ImageFile& image, const uint8_t* footer, ImageFormat& format, std::string& problem)
{
    const std::string& path = image.path;
    if (!ChecksumHolds(footer)) {
        problem = path + " ends in a VHD footer whose checksum is wrong: the image is damaged or "
                  "not a VHD; check it with qemu-img info -f vpc " + path;
        return false;
    }
    uint64_t size = BigEndian64(footer + VhdCurrentSize), sectors = image.bytes / 512 - 1;
    if (size < 512 || size > sectors * 512) {
        problem = path + " is a fixed VHD whose footer gives a size of " + std::to_string(size) +
                  " bytes, and " + std::to_string(sectors * 512) + " bytes lie before it";
        return false;
    }
    // The disk is what the footer says it is; anything between it and the
    // footer belongs to neither.
    format.kind = ImageKind::FixedVhd;
    format.diskBytes = size / 512 * 512;
    format.witness = FooterWitness(footer);
    return true;
}

bool UseVhd(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    const uint8_t* footer = CopyAtStart(image.first) ? image.first : image.last;
    switch (uint32_t type = DiskType(footer)) {
    case VhdFixed: return UseFixed(image, footer, format, problem);
    case VhdDifferencing: return RefuseWithParent(image, footer, problem);
    case VhdDynamic:
        format.witness = FooterWitness(footer);
        return ThroughQemu("vpc", "a dynamic VHD image", format);
    default: return RefuseAsNotRaw(image.path, "a VHD image of disk type " + std::to_string(type), problem);
    }
}
}  // namespace

const ImageFormatRow VhdFormat = {IsVhd, UseVhd};
