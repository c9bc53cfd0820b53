// Disk image formats a user may bring. tessark works on raw sectors in
// place: raw images, fixed VHDs (raw sectors and a 512-byte footer after
// them) and 86Box HDI and HDX images (a header, then raw sectors) it reads
// and writes itself; the formats that keep sectors elsewhere are named
// here for QEMU's block layer, which knows them, unless they are images
// QEMU would get wrong.
#pragma once

#include <cstdint>
#include <string>
#include "platform/host/images/header_witness.h"

// Where the disk's sectors are: in the file as they are, from dataOffset
// on (and, for a fixed VHD or behind a header, never the bytes around
// them), or reached through QEMU.
enum class ImageKind { Raw, FixedVhd, Hdi, Hdx, ThroughQemu };

struct ImageFormat {
    ImageKind kind = ImageKind::Raw;
    uint64_t diskBytes = 0;        // the bytes that are the disk, from dataOffset
    uint64_t dataOffset = 0;       // where sector 0 lies in the file
    HeaderWitness witness;         // the geometry the image's own header gives
    std::string qemuFormat;        // QEMU's name of the format ("qcow2", "vdi", "vpc", "vmdk", "vhdx"):
                                   // its sectors are reached through QEMU, not in the file as they are
    std::string formatName;        // "a qcow2 image", for messages
};

// The two below go through the table of formats (format_table.cpp).
//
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
