// The table of formats, in the order they are looked for: the signatures
// at the start of the file, then a VHD footer (a dynamic VHD's copy at
// the start, a fixed VHD's at the end). An image none of them claims is a
// raw disk.
#include "platform/host/images/formats.h"

namespace {
const ImageFormatRow* const Formats[] = {
    &Qcow2Format, &VdiFormat, &VhdxFormat, &VmdkFormat, &BochsFormat, &HdxFormat, &HdiFormat, &VhdFormat,
};

// A raw image's witness: every header that gives a geometry was looked for.
const char* const NoHeaderFound = "none found (looked for a VHD footer and a VDI, VMDK, HDI or HDX header)";
}  // namespace

bool RecogniseImageFormat(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                          ImageFormat& format, std::string& problem)
{
    format = ImageFormat{};
    format.diskBytes = bytes;
    format.witness.silence = NoHeaderFound;
    // The last sector is read once for the footer; a failure to read it
    // matters only to an image no signature at the start has claimed.
    std::vector<uint8_t> last;
    std::string unreadable;
    bool hasLast = bytes >= 2 * 512 && ReadImageBytes(fd, bytes - 512, 512, path, last, unreadable);
    const ImageFile image{fd, first, hasLast ? last.data() : nullptr, path, bytes};
    for (const ImageFormatRow* row : Formats)
        if (row->is(image))
            return row->use(image, format, problem);
    problem = unreadable;
    return unreadable.empty();
}

bool RefuseWithoutQemu(const std::string& path, const ImageFormat& format, std::string& problem)
{
    return RefuseAsNotRaw(path, format.formatName, problem);
}
