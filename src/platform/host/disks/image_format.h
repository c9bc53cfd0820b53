// Disk image formats a user may bring. tessark works on raw sectors in
// place, so it takes raw images, fixed VHDs (raw sectors and a 512-byte
// footer after them) and 86Box HDI images (a header, then raw sectors);
// the formats that keep sectors elsewhere are refused
// with the command that turns them into raw images.
#pragma once

#include <cstdint>
#include <string>
#include "platform/host/disks/geometry.h"

struct ImageFormat {
    uint64_t diskBytes = 0;        // the bytes that are the disk, from dataOffset
    uint64_t dataOffset = 0;       // where sector 0 lies in the file
    bool fixedVhd = false;         // a VHD footer follows them and is never touched
    bool hdi = false;              // an HDI header of dataOffset bytes precedes them, never touched
    HostGeometry footerGeometry;   // 0/0 unless the footer (or HDI header) gives one tessark can use
    int footerCylinders = 0;
    std::string footerNote;        // why the footer's geometry is not used
};

// Looks at the first 512 bytes of the image (as read, zeros past a short
// file's end) and the last 512 of the image open on fd, of `bytes` bytes.
// False, with the problem in the program's words, for an image that is not
// raw and cannot be used in place.
bool RecogniseImageFormat(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                          ImageFormat& format, std::string& problem);
