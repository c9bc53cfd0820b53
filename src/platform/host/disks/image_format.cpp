// Image formats by their signatures, as their published layouts define
// them: qcow2 "QFI\xFB" at 0; VDI 7F 10 DA BE at 64; VHDX "vhdxfile" at 0;
// sparse VMDK "KDMV" (or "COWD") at 0 and the text descriptor "# Disk
// DescriptorFile"; Bochs' growing and redolog images the text "Bochs
// Virtual HD Image" at 0; VHD a 512-byte footer, cookie "conectix", at the end of
// the file (and a copy at 0 for dynamic and differencing disks). Footer
// fields are big-endian: current size at 48, geometry at 56 (cylinders 16
// bits, heads, sectors per track), disk type at 60 (2 fixed, 3 dynamic,
// 4 differencing), checksum at 64: the ones' complement of the sum of the
// other footer bytes. An 86Box HDI image starts with eight little-endian
// 32-bit words: reserved, type, header size, disk bytes, sector size,
// sectors per track, heads, cylinders; the raw disk follows the header.
#include "platform/host/disks/image_format.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr uint64_t FooterBytes = 512;
constexpr int FooterSize = 48, FooterGeometry = 56, FooterType = 60, FooterChecksum = 64;
constexpr uint32_t VhdFixed = 2, VhdDynamic = 3, VhdDifferencing = 4;

uint64_t Big(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool Starts(const uint8_t* sector, const char* magic, int at = 0)
{
    return std::memcmp(sector + at, magic, std::strlen(magic)) == 0;
}

uint32_t Little32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool IsVhdFooter(const uint8_t* sector) { return Starts(sector, "conectix"); }

bool ChecksumHolds(const uint8_t* footer)
{
    uint32_t sum = 0;
    for (int i = 0; i < int(FooterBytes); ++i)
        if (i < FooterChecksum || i >= FooterChecksum + 4)
            sum += footer[i];
    return uint32_t(~sum) == uint32_t(Big(footer + FooterChecksum, 4));
}

// "disk.qcow2" -> "disk.img"; a name that already ends in .img gets "-raw".
std::string RawName(const std::string& path)
{
    size_t slash = path.rfind('/'), dot = path.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? path.substr(0, dot) : path;
    std::string name = stem + ".img";
    return name == path ? stem + "-raw.img" : name;
}

bool Refuse(const std::string& path, const std::string& what, std::string& problem)
{
    // Kept for the formats QEMU is not asked to serve.
    std::string raw = RawName(path);
    problem = path + " is " + what + ", not a raw disk image, and tessark changes sectors in place.\n"
              "Convert it with\n"
              "  qemu-img convert -O raw " + path + " " + raw + "\n"
              "(qemu-img is in Debian's package qemu-utils) and give --disk " + raw;
    return false;
}

// Bochs' own images: the text signature, then the type and the subtype,
// NUL-padded text fields of 16 bytes at 32 and 48.
constexpr int BochsType = 32, BochsSubtype = 48, BochsField = 16;

std::string BochsText(const uint8_t* first, int at)
{
    std::string text;
    for (int i = 0; i < BochsField && first[at + i] >= ' ' && first[at + i] < 0x7F; ++i)
        text += char(first[at + i]);
    return text;
}

bool RefuseBochs(const uint8_t* first, const std::string& path, std::string& problem)
{
    std::string type = BochsText(first, BochsType), subtype = BochsText(first, BochsSubtype), raw = RawName(path);
    std::string what = subtype.empty() ? type : subtype + (type.empty() ? "" : " " + type);
    for (char& c : what)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    problem = path + " is a Bochs " + (what.empty() ? "" : what + " ") +
              "image, not a flat disk image, and tessark changes sectors in place.\n"
              "Convert it to a flat image with\n"
              "  bximage -func=convert -imgmode=flat " + path + " " + raw + "\n"
              "(bximage is in Debian's package bximage) and give --disk " + raw +
              ": tessark works on the flat image in place";
    return false;
}

std::string VhdTypeName(uint32_t type)
{
    switch (type) {
    case VhdDynamic: return "a dynamic VHD image";
    case VhdDifferencing: return "a differencing VHD image";
    default: return "a VHD image of disk type " + std::to_string(type);
    }
}

// A file shorter than a sector (a VMDK descriptor) reads as zeros past its end.
bool ReadAt(int fd, uint8_t* sector, uint64_t offset, uint64_t bytes, const std::string& path, std::string& problem)
{
    std::memset(sector, 0, FooterBytes);
    ssize_t wanted = ssize_t(std::min<uint64_t>(FooterBytes, bytes - offset));
    errno = 0;
    if (pread(fd, sector, size_t(wanted), off_t(offset)) == wanted)
        return true;
    problem = "cannot read " + path + ": " + (errno ? std::strerror(errno) : "short read");
    return false;
}

bool UseFixedVhd(const uint8_t* footer, const std::string& path, uint64_t bytes, ImageFormat& format,
                 std::string& problem)
{
    if (!ChecksumHolds(footer)) {
        problem = path + " ends in a VHD footer whose checksum is wrong: the image is damaged or "
                  "not a VHD; check it with qemu-img info -f vpc " + path;
        return false;
    }
    uint64_t size = Big(footer + FooterSize, 8), sectors = bytes / 512 - 1;
    if (size < 512 || size > sectors * 512) {
        problem = path + " is a fixed VHD whose footer gives a size of " + std::to_string(size) +
                  " bytes, and " + std::to_string(sectors * 512) + " bytes lie before it";
        return false;
    }
    // The disk is what the footer says it is; anything between it and the
    // footer belongs to neither.
    format.fixedVhd = true;
    format.diskBytes = size / 512 * 512;
    int heads = footer[FooterGeometry + 2], sectorsPerTrack = footer[FooterGeometry + 3];
    format.footerCylinders = int(Big(footer + FooterGeometry, 2));
    if (heads >= 1 && sectorsPerTrack >= 1 && sectorsPerTrack <= 63)
        format.footerGeometry = {heads, sectorsPerTrack};
    else
        format.footerNote = "its geometry (" + std::to_string(heads) + " heads, " + std::to_string(sectorsPerTrack) +
                            " sectors per track) is beyond the BIOS's";
    return true;
}
constexpr int HdiHeaderSize = 8, HdiDiskBytes = 12, HdiSectorSize = 16, HdiSectors = 20, HdiHeads = 24,
              HdiCylinders = 28;

// A first sector shaped like an HDI header: the reserved word zero, a
// header of whole sectors and 512-byte sectors. A raw disk's master boot
// record, code or zeros at offset 8, is not.
bool HdiShaped(const uint8_t* first)
{
    uint32_t header = Little32(first + HdiHeaderSize);
    return Little32(first) == 0 && header >= 512 && header % 512 == 0 && header <= 1 << 20 &&
           Little32(first + HdiSectorSize) == 512;
}

// The header's words must agree with each other and with the file before
// its disk is used; one that does not is damaged, and taking the file for
// a raw disk would write into the header.
bool UseHdi(const uint8_t* first, const std::string& path, uint64_t bytes, ImageFormat& format, std::string& problem)
{
    uint32_t header = Little32(first + HdiHeaderSize), sectors = Little32(first + HdiSectors),
             heads = Little32(first + HdiHeads), cylinders = Little32(first + HdiCylinders);
    uint64_t disk = Little32(first + HdiDiskBytes), chs = uint64_t(cylinders) * heads * sectors * 512;
    std::string words = path + " starts with an HDI header (" + std::to_string(header) + " bytes) whose ";
    if (sectors < 1 || sectors > 255 || heads < 1 || heads > 256 || cylinders < 1 || disk != chs) {
        problem = words + "geometry (" + std::to_string(cylinders) + " cylinders, " + std::to_string(heads) +
                  " heads, " + std::to_string(sectors) + " sectors per track) does not make its disk of " +
                  std::to_string(disk) + " bytes: the image is damaged";
        return false;
    }
    if (bytes < header + disk) {
        problem = words + "disk of " + std::to_string(disk) + " bytes does not fit in the file's " +
                  std::to_string(bytes) + " bytes: the image is damaged or cut short";
        return false;
    }
    format.hdi = true;
    format.dataOffset = header;
    format.diskBytes = disk;
    format.footerCylinders = int(cylinders);
    if (heads <= 255 && sectors <= 63)
        format.footerGeometry = {int(heads), int(sectors)};
    else
        format.footerNote = "its geometry (" + std::to_string(heads) + " heads, " + std::to_string(sectors) +
                            " sectors per track) is beyond the BIOS's";
    return true;
}
bool ThroughQemu(const char* qemuFormat, const char* name, ImageFormat& format)
{
    format.qemuFormat = qemuFormat;
    format.formatName = name;
    return true;
}
}  // namespace

bool RefuseWithoutQemu(const std::string& path, const ImageFormat& format, std::string& problem)
{
    return Refuse(path, format.formatName, problem);
}

bool RecogniseImageFormat(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                          ImageFormat& format, std::string& problem)
{
    format = ImageFormat{};
    format.diskBytes = bytes;
    uint8_t last[FooterBytes];
    if (Starts(first, "QFI\xFB"))
        return ThroughQemu("qcow2", "a qcow2 image", format);
    if (Starts(first, "\x7F\x10\xDA\xBE", 64))
        return ThroughQemu("vdi", "a VDI image", format);
    if (Starts(first, "vhdxfile"))
        return ThroughQemu("vhdx", "a VHDX image", format);
    if (Starts(first, "KDMV") || Starts(first, "COWD"))
        return ThroughQemu("vmdk", "a sparse VMDK image", format);
    if (Starts(first, "# Disk DescriptorFile"))
        return ThroughQemu("vmdk", "a VMDK descriptor", format);
    if (Starts(first, "Bochs Virtual HD Image"))
        return RefuseBochs(first, path, problem);
    if (HdiShaped(first))
        return UseHdi(first, path, bytes, format, problem);
    if (IsVhdFooter(first) && Big(first + FooterType, 4) == VhdDynamic)
        return ThroughQemu("vpc", "a dynamic VHD image", format);
    if (IsVhdFooter(first) && Big(first + FooterType, 4) != VhdFixed)
        return Refuse(path, VhdTypeName(uint32_t(Big(first + FooterType, 4))), problem);
    if (bytes < 2 * FooterBytes || !ReadAt(fd, last, bytes - FooterBytes, bytes, path, problem))
        return problem.empty();
    if (!IsVhdFooter(last))
        return true;
    uint32_t type = uint32_t(Big(last + FooterType, 4));
    if (type == VhdDynamic)
        return ThroughQemu("vpc", "a dynamic VHD image", format);
    if (type != VhdFixed)
        return Refuse(path, VhdTypeName(type), problem);
    return UseFixedVhd(last, path, bytes, format, problem);
}
