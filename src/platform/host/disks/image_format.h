// Disk image formats a user may bring. tessark works on raw sectors in
// place: raw images, fixed VHDs (raw sectors and a 512-byte footer after
// them) and 86Box HDI and HDX images (a header, then raw sectors) it reads
// and writes itself; the formats that keep sectors elsewhere are named
// here for QEMU's block layer, which knows them, unless they are images
// QEMU would get wrong.
#pragma once

#include <cstdint>
#include <string>
#include "platform/host/disks/geometry.h"

struct ImageFormat {
    uint64_t diskBytes = 0;        // the bytes that are the disk, from dataOffset
    uint64_t dataOffset = 0;       // where sector 0 lies in the file
    bool fixedVhd = false;         // a VHD footer follows them and is never touched
    bool hdi = false;              // an HDI header of dataOffset bytes precedes them, never touched
    bool hdx = false;              // as hdi, an HDX header
    // The geometry the image's own header gives, the header named by its
    // source; 0/0 unless tessark can use it, and then the note says why
    // (a raw image's: every header that gives one was looked for).
    GeometrySource headerSource = GeometrySource::ImageHeader;
    HostGeometry headerGeometry;
    int headerCylinders = 0;
    std::string headerNote = "none found (looked for a VHD footer and a VDI, VMDK, HDI or HDX header)";
    std::string qemuFormat;        // QEMU's name of the format ("qcow2", "vdi", "vpc", "vmdk", "vhdx"):
                                   // its sectors are reached through QEMU, not in the file as they are
    std::string formatName;        // "a qcow2 image", for messages
};

// Looks at the first 512 bytes of the image (as read, zeros past a short
// file's end), the last 512 and, for the formats QEMU serves, the header's
// tables, of the image open on fd, of `bytes` bytes. False, with the
// problem in the program's words, for an image that can be used neither
// in place nor through QEMU, or that QEMU would read or write wrongly.
bool RecogniseImageFormat(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                          ImageFormat& format, std::string& problem);
// False, with the problem and the command that converts it to a raw image,
// for a format QEMU knows: the refusal when QEMU's block layer is not at hand.
bool RefuseWithoutQemu(const std::string& path, const ImageFormat& format, std::string& problem);
