// Image formats by their signatures, as their published layouts define
// them: qcow2 "QFI\xFB" at 0; VDI 7F 10 DA BE at 64; VHDX "vhdxfile" at 0;
// sparse VMDK "KDMV" (or "COWD") at 0 and the text descriptor "# Disk
// DescriptorFile"; Bochs' growing and redolog images the text "Bochs
// Virtual HD Image" at 0, their sparse images the number 02468ACEh; VHD a
// 512-byte footer, cookie "conectix", at the end of
// the file (and a copy at 0 for dynamic and differencing disks). Footer
// fields are big-endian: current size at 48, geometry at 56 (cylinders 16
// bits, heads, sectors per track), disk type at 60 (2 fixed, 3 dynamic,
// 4 differencing), checksum at 64: the ones' complement of the sum of the
// other footer bytes. An 86Box HDI image starts with eight little-endian
// 32-bit words: reserved, type, header size, disk bytes, sector size,
// sectors per track, heads, cylinders; the raw disk follows the header.
// An 86Box HDX image starts with a header of 40 bytes, little-endian: the
// signature D778A82044445459h (64 bits), the disk bytes (64 bits), then
// 32-bit words: sector size, sectors per track, heads, cylinders and two
// reserved; the raw disk follows it.
#include "platform/host/disks/image_format.h"
#include "platform/host/disks/image_layouts.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr uint64_t FooterBytes = 512;
constexpr int FooterSize = 48, FooterType = 60, FooterChecksum = 64;
constexpr uint32_t VhdFixed = 2, VhdDynamic = 3, VhdDifferencing = 4;

bool Starts(const uint8_t* sector, const char* magic, int at = 0)
{
    return std::memcmp(sector + at, magic, std::strlen(magic)) == 0;
}

bool IsVhdFooter(const uint8_t* sector) { return Starts(sector, "conectix"); }

bool ChecksumHolds(const uint8_t* footer)
{
    uint32_t sum = 0;
    for (int i = 0; i < int(FooterBytes); ++i)
        if (i < FooterChecksum || i >= FooterChecksum + 4)
            sum += footer[i];
    return uint32_t(~sum) == uint32_t(BigEndian(footer + FooterChecksum, 4));
}

// "disk.qcow2" -> "disk.img"; a name that already ends in .img gets "-raw".
std::string RawName(const std::string& path)
{
    std::string stem = ImageStem(path), name = stem + ".img";
    return name == path ? stem + "-raw.img" : name;
}

// An image tessark cannot use in place, with the command that makes a raw
// one of it: a VHD of a disk type QEMU is not asked to serve, and any of
// QEMU's formats when its block layer is not at hand.
bool Refuse(const std::string& path, const std::string& what, std::string& problem)
{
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

// A Bochs sparse image has no text signature: little-endian words, the
// magic number 02468ACEh, the version (1 or 2), the page size and the
// number of pages, then the disk's size; its pages lie where its map says.
constexpr uint32_t BochsSparseMagic = 0x02468ACE;
constexpr int BochsSparseVersion = 4, BochsSparsePage = 8;

bool IsBochsSparse(const uint8_t* first)
{
    uint32_t version = LittleEndian32(first + BochsSparseVersion), page = LittleEndian32(first + BochsSparsePage);
    return LittleEndian32(first) == BochsSparseMagic && (version == 1 || version == 2) && page >= 512 &&
           (page & (page - 1)) == 0;
}

// bximage asks for what its options leave out, and without -q it asks
// even when they are all given; run where no one answers, it would fail.
bool RefuseBochsAs(const std::string& what, const std::string& path, std::string& problem)
{
    std::string raw = RawName(path);
    problem = path + " is a Bochs " + (what.empty() ? "" : what + " ") +
              "image, not a flat disk image, and tessark changes sectors in place.\n"
              "Convert it to a flat image with\n"
              "  bximage -func=convert -imgmode=flat -q " + path + " " + raw + "\n"
              "(bximage is in Debian's package bximage) and give --disk " + raw +
              ": tessark works on the flat image in place";
    return false;
}

bool RefuseBochs(const uint8_t* first, const std::string& path, std::string& problem)
{
    std::string type = BochsText(first, BochsType), subtype = BochsText(first, BochsSubtype);
    std::string what = subtype.empty() ? type : subtype + (type.empty() ? "" : " " + type);
    for (char& c : what)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return RefuseBochsAs(what, path, problem);
}

std::string VhdTypeName(uint32_t type)
{
    switch (type) {
    case VhdDynamic: return "a dynamic VHD image";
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
    uint64_t size = BigEndian(footer + FooterSize, 8), sectors = bytes / 512 - 1;
    if (size < 512 || size > sectors * 512) {
        problem = path + " is a fixed VHD whose footer gives a size of " + std::to_string(size) +
                  " bytes, and " + std::to_string(sectors * 512) + " bytes lie before it";
        return false;
    }
    // The disk is what the footer says it is; anything between it and the
    // footer belongs to neither.
    format.fixedVhd = true;
    format.diskBytes = size / 512 * 512;
    VhdFooterGeometry(footer, format);
    return true;
}
constexpr int HdiHeaderSize = 8, HdiDiskBytes = 12, HdiSectorSize = 16, HdiSectors = 20, HdiHeads = 24,
              HdiCylinders = 28;

// A first sector shaped like an HDI header: the reserved word zero, a
// header of whole sectors and 512-byte sectors. A raw disk's master boot
// record, code or zeros at offset 8, is not.
bool HdiShaped(const uint8_t* first)
{
    uint32_t header = LittleEndian32(first + HdiHeaderSize);
    return LittleEndian32(first) == 0 && header >= 512 && header % 512 == 0 && header <= 1 << 20 &&
           LittleEndian32(first + HdiSectorSize) == 512;
}

// An 86Box header's words, as either header has them.
struct BehindHeader {
    const char* name;        // "HDI", "HDX"
    uint64_t headerBytes, disk, cylinders, heads, sectors;
    GeometrySource source;
};

// The header's words must agree with each other and with the file before
// its disk is used; one that does not is damaged, and taking the file for
// a raw disk would write into the header.
bool UseDiskBehindHeader(const BehindHeader& h, const std::string& path, uint64_t bytes, ImageFormat& format,
                         std::string& problem)
{
    std::string words = path + " starts with an " + h.name + " header (" + std::to_string(h.headerBytes) + " bytes) whose ";
    if (h.sectors < 1 || h.sectors > 255 || h.heads < 1 || h.heads > 256 || h.cylinders < 1 ||
        h.disk != h.cylinders * h.heads * h.sectors * 512) {
        problem = words + "geometry (" + std::to_string(h.cylinders) + " cylinders, " + std::to_string(h.heads) +
                  " heads, " + std::to_string(h.sectors) + " sectors per track) does not make its disk of " +
                  std::to_string(h.disk) + " bytes: the image is damaged";
        return false;
    }
    if (bytes < h.headerBytes || bytes - h.headerBytes < h.disk) {
        problem = words + "disk of " + std::to_string(h.disk) + " bytes does not fit in the file's " +
                  std::to_string(bytes) + " bytes: the image is damaged or cut short";
        return false;
    }
    (h.source == GeometrySource::HdiHeader ? format.hdi : format.hdx) = true;
    format.dataOffset = h.headerBytes;
    format.diskBytes = h.disk;
    SetHeaderGeometry(format, h.source, h.cylinders, h.heads, h.sectors);
    return true;
}

bool UseHdi(const uint8_t* first, const std::string& path, uint64_t bytes, ImageFormat& format, std::string& problem)
{
    return UseDiskBehindHeader({"HDI", LittleEndian32(first + HdiHeaderSize), LittleEndian32(first + HdiDiskBytes),
                                LittleEndian32(first + HdiCylinders), LittleEndian32(first + HdiHeads), LittleEndian32(first + HdiSectors),
                                GeometrySource::HdiHeader},
                               path, bytes, format, problem);
}

constexpr uint64_t HdxSignature = 0xD778A82044445459ull;
constexpr int HdxHeaderBytes = 40, HdxDiskBytes = 8, HdxSectorSize = 16, HdxSectors = 20, HdxHeads = 24,
              HdxCylinders = 28;

bool IsHdx(const uint8_t* first) { return LittleEndian64(first) == HdxSignature; }

bool UseHdx(const uint8_t* first, const std::string& path, uint64_t bytes, ImageFormat& format, std::string& problem)
{
    uint64_t sectorSize = LittleEndian32(first + HdxSectorSize);
    if (sectorSize != 512) {
        problem = path + " starts with an HDX header (40 bytes) whose sectors are of " + std::to_string(sectorSize) +
                  " bytes: tessark works on disks of 512-byte sectors, as 86Box does";
        return false;
    }
    return UseDiskBehindHeader({"HDX", HdxHeaderBytes, LittleEndian64(first + HdxDiskBytes),
                                LittleEndian32(first + HdxCylinders), LittleEndian32(first + HdxHeads),
                                LittleEndian32(first + HdxSectors), GeometrySource::HdxHeader},
                               path, bytes, format, problem);
}

bool ThroughQemu(const char* qemuFormat, const char* name, ImageFormat& format)
{
    format.qemuFormat = qemuFormat;
    format.formatName = name;
    return true;
}

// qcow2 and VHDX keep no geometry: the PC's comes from the table.
bool NoGeometry(const char* qemuFormat, const char* name, ImageFormat& format)
{
    format.headerSource = GeometrySource::ImageHeader;
    format.headerNote = std::string(name) + " keeps no geometry";
    return ThroughQemu(qemuFormat, name, format);
}

bool DynamicVhd(int fd, const uint8_t* footer, const std::string& path, uint64_t bytes, ImageFormat& format,
                std::string& problem)
{
    if (!VhdQemuCanServe(fd, footer, path, bytes, problem))
        return false;
    VhdFooterGeometry(footer, format);
    return ThroughQemu("vpc", "a dynamic VHD image", format);
}

bool Vmdk(int fd, const uint8_t* first, const std::string& path, uint64_t bytes, ImageFormat& format,
          std::string& problem)
{
    std::string descriptor;
    bool sparse = Starts(first, "KDMV");
    if (!ReadVmdkDescriptor(fd, first, path, bytes, descriptor, problem))
        return false;
    if (sparse ? !SparseVmdkQemuCanServe(fd, first, descriptor, path, bytes, problem)
               : !VmdkDescriptorQemuCanServe(descriptor, path, problem))
        return false;
    VmdkDescriptorGeometry(descriptor, format);
    return ThroughQemu("vmdk", sparse ? "a sparse VMDK image" : "a VMDK descriptor", format);
}
}  // namespace

uint64_t BigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool ReadImageBytes(int fd, uint64_t offset, uint64_t length, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& problem)
{
    bytes.assign(length, 0);
    for (uint64_t done = 0; done < length;) {
        errno = 0;
        ssize_t got = pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got <= 0) {
            problem = "cannot read " + path + ": " + (errno ? std::strerror(errno) : "short read");
            return false;
        }
        done += uint64_t(got);
    }
    return true;
}

std::string ImageStem(const std::string& path)
{
    size_t slash = path.rfind('/'), dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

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
        return Qcow2QemuCanServe(fd, first, path, bytes, problem) && NoGeometry("qcow2", "a qcow2 image", format);
    if (Starts(first, "\x7F\x10\xDA\xBE", 64)) {
        if (!VdiQemuCanServe(fd, first, path, bytes, problem))
            return false;
        VdiHeaderGeometry(first, format);
        return ThroughQemu("vdi", "a VDI image", format);
    }
    if (Starts(first, "vhdxfile"))
        return NoGeometry("vhdx", "a VHDX image", format);
    if (Starts(first, "KDMV") || Starts(first, "# Disk DescriptorFile"))
        return Vmdk(fd, first, path, bytes, format, problem);
    if (Starts(first, "COWD"))
        return ThroughQemu("vmdk", "a sparse VMDK image", format);
    if (Starts(first, "Bochs Virtual HD Image"))
        return RefuseBochs(first, path, problem);
    if (IsBochsSparse(first))
        return RefuseBochsAs("sparse", path, problem);
    if (IsHdx(first))
        return UseHdx(first, path, bytes, format, problem);
    if (HdiShaped(first))
        return UseHdi(first, path, bytes, format, problem);
    uint32_t firstType = uint32_t(BigEndian(first + FooterType, 4));
    if (IsVhdFooter(first) && (firstType == VhdDynamic || firstType == VhdDifferencing))
        return DynamicVhd(fd, first, path, bytes, format, problem);
    if (IsVhdFooter(first) && firstType != VhdFixed)
        return Refuse(path, VhdTypeName(firstType), problem);
    if (bytes < 2 * FooterBytes || !ReadAt(fd, last, bytes - FooterBytes, bytes, path, problem))
        return problem.empty();
    if (!IsVhdFooter(last))
        return true;
    uint32_t type = uint32_t(BigEndian(last + FooterType, 4));
    if (type == VhdDynamic || type == VhdDifferencing)
        return DynamicVhd(fd, last, path, bytes, format, problem);
    if (type != VhdFixed)
        return Refuse(path, VhdTypeName(type), problem);
    return UseFixedVhd(last, path, bytes, format, problem);
}
