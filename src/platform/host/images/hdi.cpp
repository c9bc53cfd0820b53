// 86Box's HDI and HDX images: a header, then the raw disk, used in place
// behind it; the header gives the PC's geometry. Fields are little-endian.
#include "platform/host/images/formats.h"

#include "layout/little_endian.h"

const ImageHeader HeaderOfHdi = {"HDI header", "86Box gives the PC the header's geometry.", nullptr};

const ImageHeader HeaderOfHdx = {"HDX header", "86Box gives the PC the header's geometry.", nullptr};

namespace {
// HDI: eight 32-bit words.
constexpr int HdiReserved = 0x00;
constexpr int HdiHeaderSize = 0x08;         // usually 4096
constexpr int HdiDiskBytes = 0x0C;
constexpr int HdiSectorSize = 0x10;
constexpr int HdiSectors = 0x14;            // per track
constexpr int HdiHeads = 0x18;
constexpr int HdiCylinders = 0x1C;
static_assert(HdiHeaderSize + 4 == HdiDiskBytes && HdiDiskBytes + 4 == HdiSectorSize &&
                  HdiSectorSize + 4 == HdiSectors && HdiSectors + 4 == HdiHeads && HdiHeads + 4 == HdiCylinders,
              "words back to back");

// HDX: a header of 40 bytes, the signature and the disk bytes 64 bits,
// then 32-bit words and two reserved ones.
constexpr int HdxHeaderSize = 40;
constexpr int HdxSignature = 0x00;
constexpr int HdxDiskBytes = 0x08;
constexpr int HdxSectorSize = 0x10;
constexpr int HdxSectors = 0x14;            // per track
constexpr int HdxHeads = 0x18;
constexpr int HdxCylinders = 0x1C;
static_assert(HdxDiskBytes + 8 == HdxSectorSize && HdxSectorSize + 4 == HdxSectors && HdxSectors + 4 == HdxHeads &&
                  HdxHeads + 4 == HdxCylinders && HdxCylinders + 4 + 8 == HdxHeaderSize,
              "the words, then two reserved, fill the header");
constexpr uint64_t HdxSignatureNumber = 0xD778A82044445459ull;


// A first sector shaped like an HDI header: the reserved word zero, a
// header of whole sectors and 512-byte sectors. A raw disk's master boot
// record, code or zeros at offset 8, is not.
bool IsHdi(const ImageFile& image)
{
    uint32_t header = LittleEndian32(image.first + HdiHeaderSize);
    return LittleEndian32(image.first + HdiReserved) == 0 && header >= 512 && header % 512 == 0 && header <= 1 << 20 &&
           LittleEndian32(image.first + HdiSectorSize) == 512;
}

bool IsHdx(const ImageFile& image) { return LittleEndian64(image.first + HdxSignature) == HdxSignatureNumber; }

// An 86Box header's words, as either header has them.
struct BehindHeader {
    const char* name;   // "HDI", "HDX"
    const ImageHeader& header;
    ImageKind kind;
    uint64_t headerBytes, disk, cylinders, heads, sectors;
};

// The header's words must agree with each other and with the file before
// its disk is used; one that does not is damaged, and taking the file for
// a raw disk would write into the header.
bool UseDiskBehindHeader(const BehindHeader& h, const ImageFile& image, ImageFormat& format, std::string& problem)
{
    std::string words = image.path + " starts with an " + h.name + " header (" + std::to_string(h.headerBytes) +
                        " bytes) whose ";
    if (h.sectors < 1 || h.sectors > 255 || h.heads < 1 || h.heads > 256 || h.cylinders < 1 ||
        h.disk != h.cylinders * h.heads * h.sectors * 512) {
        problem = words + "geometry (" + std::to_string(h.cylinders) + " cylinders, " + std::to_string(h.heads) +
                  " heads, " + std::to_string(h.sectors) + " sectors per track) does not make its disk of " +
                  std::to_string(h.disk) + " bytes: the image is damaged";
        return false;
    }
    if (image.bytes < h.headerBytes || image.bytes - h.headerBytes < h.disk) {
        problem = words + "disk of " + std::to_string(h.disk) + " bytes does not fit in the file's " +
                  std::to_string(image.bytes) + " bytes: the image is damaged or cut short";
        return false;
    }
    format.kind = h.kind;
    format.dataOffset = h.headerBytes;
    format.diskBytes = h.disk;
    format.witness = HeaderGives(h.header, h.cylinders, h.heads, h.sectors);
    return true;
}

bool UseHdi(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    const uint8_t* first = image.first;
    return UseDiskBehindHeader({"HDI", HeaderOfHdi, ImageKind::Hdi, LittleEndian32(first + HdiHeaderSize),
                                LittleEndian32(first + HdiDiskBytes), LittleEndian32(first + HdiCylinders),
                                LittleEndian32(first + HdiHeads), LittleEndian32(first + HdiSectors)},
                               image, format, problem);
}

bool UseHdx(const ImageFile& image, ImageFormat& format, std::string& problem)
{
    const uint8_t* first = image.first;
    uint64_t sectorSize = LittleEndian32(first + HdxSectorSize);
    if (sectorSize != 512) {
        problem = image.path + " starts with an HDX header (40 bytes) whose sectors are of " +
                  std::to_string(sectorSize) + " bytes: tessark works on disks of 512-byte sectors, as 86Box does";
        return false;
    }
    return UseDiskBehindHeader({"HDX", HeaderOfHdx, ImageKind::Hdx, HdxHeaderSize, LittleEndian64(first + HdxDiskBytes),
                                LittleEndian32(first + HdxCylinders), LittleEndian32(first + HdxHeads),
                                LittleEndian32(first + HdxSectors)},
                               image, format, problem);
}
}  // namespace

const ImageFormatRow HdiFormat = {IsHdi, UseHdi}, HdxFormat = {IsHdx, UseHdx};
