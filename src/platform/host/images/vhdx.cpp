// VHDX (Hyper-V), served by QEMU, which checks its tables itself; it
// keeps no geometry.
#include "platform/host/images/formats.h"

namespace {
constexpr int VhdxSignature = 0x00;   // "vhdxfile"

bool IsVhdx(const ImageFile& image) { return Starts(image.first, "vhdxfile", VhdxSignature); }

bool UseVhdx(const ImageFile&, ImageFormat& format, std::string&)
{
    format.witness = HeaderSilent(NoImageHeader, "a VHDX image keeps no geometry");
    return ThroughQemu("vhdx", "a VHDX image", format);
}
}  // namespace

const ImageFormatRow VhdxFormat = {IsVhdx, UseVhdx};
