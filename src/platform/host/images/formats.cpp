// What the formats QEMU serves set alike.
#include "platform/host/images/formats.h"

bool ThroughQemu(const char* qemuFormat, const char* name, ImageFormat& format)
{
    format.kind = ImageKind::ThroughQemu;
    format.qemuFormat = qemuFormat;
    format.formatName = name;
    return true;
}
