// Reading an image's bytes, and the refusals its formats share.
#include "platform/host/images/image_file.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

// Compares raw bytes and checks no bounds, so the caller keeps `at` plus the magic's length inside
// the sector. The helpers below serve the formats' checks: a range is tested with Inside before it
// is read, and the refusals fill `problem` and return false, so a caller can return their result
// directly.
bool Starts(const uint8_t* sector, const char* magic, int at)
{
    return std::memcmp(sector + at, magic, std::strlen(magic)) == 0;
}

bool ReadImageBytes(int fd, uint64_t offset, uint64_t length, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& problem)
{
    bytes.assign(length, 0);
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
    for (uint64_t done = 0; done < length;) {
        // At the file's end pread returns 0 and leaves errno alone; cleared here, it yields "short
        // read" and not an older error.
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
    // A dot before the last slash belongs to a directory: "a.b/disk" stays whole.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::string RawName(const std::string& path)
{
    std::string stem = ImageStem(path), name = stem + ".img";
    // "disk.img" becomes "disk-raw.img", so the conversion does not write over its source.
    return name == path ? stem + "-raw.img" : name;
}

bool Inside(uint64_t offset, uint64_t length, uint64_t bytes)
{
    // Subtracting after the first test avoids offset + length, which could wrap on a damaged
    // header's 64-bit values.
    return offset <= bytes && length <= bytes - offset;
}

std::string Range(uint64_t from, uint64_t length)
{
    return "bytes " + std::to_string(from) + " to " + std::to_string(from + length - 1);
}

std::string Sectors(uint64_t byte, uint64_t length)
{
    return "guest sectors " + std::to_string(byte / 512) + " to " + std::to_string((byte + length) / 512 - 1);
}

bool CutShort(const std::string& lead, const std::string& part, uint64_t bytes, std::string& problem)
{
    problem = lead + ": " + part + ", lies past the file's end (" + std::to_string(bytes) + " bytes).\n"
              "QEMU would read zeros there without an error, and tessark would take them for the disk's.\n"
              "The image is damaged or cut short: give the whole image";
    return false;
}

bool RefuseAsNotRaw(const std::string& path, const std::string& what, std::string& problem)
{
    std::string raw = RawName(path);
    problem = path + " is " + what + ", not a raw disk image, and tessark changes sectors in place.\n"
              "Convert it with\n"
              "  qemu-img convert -O raw " + path + " " + raw + "\n"
              "(qemu-img is in Debian's package qemu-utils) and give --disk " + raw;
    return false;
}
