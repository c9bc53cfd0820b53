// The formats, one row each: how a format is known from the image's first
// (or last) sector, and what is made of an image of it, in the file or
// through QEMU, or why it is refused. Each row lives in its format's file.
#pragma once

#include <string>
#include "platform/host/images/image_file.h"
#include "platform/host/images/image_format.h"

struct ImageFormatRow {
    bool (*is)(const ImageFile& image);
    // False, with the problem, for an image of the format that cannot be used.
    bool (*use)(const ImageFile& image, ImageFormat& format, std::string& problem);
};

extern const ImageFormatRow Qcow2Format, VdiFormat, VhdxFormat, VmdkFormat, BochsFormat, HdxFormat, HdiFormat,
    VhdFormat;
// The headers that give a geometry, each where its format reads it.
extern const ImageHeader HeaderOfVhd, HeaderOfHdi, HeaderOfHdx, HeaderOfVdi, HeaderOfVmdk;

// A format QEMU serves: its name for QEMU and for messages.
bool ThroughQemu(const char* qemuFormat, const char* name, ImageFormat& format);
