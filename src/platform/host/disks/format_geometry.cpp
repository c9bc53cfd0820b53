// The geometry an image's own header gives the PC: a VHD footer (fixed or
// dynamic: cylinders 16 bits, heads, sectors per track, big-endian at 56),
// a VDI header (little-endian 32-bit words: the legacy geometry at 348 and,
// in a header of 400 bytes or more, the LCHS one the BIOS sees at 456,
// each cylinders, heads, sectors, sector size) and a VMDK descriptor's
// ddb.geometry lines, the BIOS ones first.
#include "platform/host/disks/image_layouts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int VhdGeometry = 56;
constexpr int VdiHeaderSize = 72, VdiLegacyGeometry = 348, VdiLchsGeometry = 456, VdiLchsHeaderSize = 400;
// A sparse VMDK header's descriptor: its sector and its length in sectors.
constexpr int VmdkDescriptorOffset = 28, VmdkDescriptorSize = 36;
constexpr uint64_t DescriptorLimit = 1 << 20;

uint64_t Number(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}
}  // namespace

void SetHeaderGeometry(ImageFormat& format, GeometrySource source, uint64_t cylinders, uint64_t heads,
                       uint64_t sectorsPerTrack)
{
    format.headerSource = source;
    format.headerCylinders = int(std::min<uint64_t>(cylinders, 1 << 30));
    if (heads >= 1 && heads <= 255 && sectorsPerTrack >= 1 && sectorsPerTrack <= 63)
        format.headerGeometry = {int(heads), int(sectorsPerTrack)};
    else if (!heads && !sectorsPerTrack)
        format.headerNote = std::string("the ") + ImageHeaderName(source) + " gives no geometry";
    else
        format.headerNote = "its geometry (" + std::to_string(heads) + " heads, " + std::to_string(sectorsPerTrack) +
                            " sectors per track) is beyond the BIOS's";
}

void VhdFooterGeometry(const uint8_t* footer, ImageFormat& format)
{
    SetHeaderGeometry(format, GeometrySource::VhdFooter, BigEndian(footer + VhdGeometry, 2), footer[VhdGeometry + 2],
                      footer[VhdGeometry + 3]);
}

void VdiHeaderGeometry(const uint8_t* first, ImageFormat& format)
{
    const uint8_t* lchs = first + VdiLchsGeometry;
    bool hasLchs = LittleEndian32(first + VdiHeaderSize) >= VdiLchsHeaderSize && LittleEndian32(lchs + 4);
    const uint8_t* geometry = hasLchs ? lchs : first + VdiLegacyGeometry;
    SetHeaderGeometry(format, GeometrySource::VdiHeader, LittleEndian32(geometry), LittleEndian32(geometry + 4),
                      LittleEndian32(geometry + 8));
}

void VmdkDescriptorGeometry(const std::string& descriptor, ImageFormat& format)
{
    // The BIOS geometry is what the PC's int 13h shows; the other is the
    // disk's own, which a BIOS translates when it is larger.
    struct Keys {
        const char *cylinders, *heads, *sectors;
    };
    for (const Keys& keys : {Keys{"ddb.geometry.biosCylinders", "ddb.geometry.biosHeads", "ddb.geometry.biosSectors"},
                             Keys{"ddb.geometry.cylinders", "ddb.geometry.heads", "ddb.geometry.sectors"}}) {
        std::string cylinders = DescriptorValue(descriptor, keys.cylinders),
                    heads = DescriptorValue(descriptor, keys.heads),
                    sectors = DescriptorValue(descriptor, keys.sectors);
        if (!cylinders.empty() || !heads.empty() || !sectors.empty()) {
            SetHeaderGeometry(format, GeometrySource::VmdkDescriptor, Number(cylinders), Number(heads),
                              Number(sectors));
            return;
        }
    }
    format.headerSource = GeometrySource::VmdkDescriptor;
    format.headerNote = "the VMDK descriptor gives no geometry";
}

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

bool ReadVmdkDescriptor(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                        std::string& descriptor, std::string& problem)
{
    uint64_t offset = 0, length = std::min(bytes, DescriptorLimit);
    if (std::memcmp(first, "KDMV", 4) == 0) {
        offset = LittleEndian64(first + VmdkDescriptorOffset) * 512;
        length = std::min(LittleEndian64(first + VmdkDescriptorSize), DescriptorLimit / 512) * 512;
        if (!offset || offset >= bytes)
            return true;
        length = std::min(length, bytes - offset);
    }
    std::vector<uint8_t> text;
    if (!ReadImageBytes(fd, offset, length, path, text, problem))
        return false;
    descriptor.assign(text.begin(), std::find(text.begin(), text.end(), 0));
    return true;
}
