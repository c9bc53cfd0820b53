// What every format's recogniser shares: the image file as it was opened,
// its bytes read at an offset, the names a converted copy is given, and
// the words of the refusals more than one format gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImageFile {
    int fd;
    const uint8_t* first;          // its first 512 bytes, zeros past a short file's end
    const uint8_t* last;           // its last 512; null for a file of fewer than two sectors
    const std::string& path;
    uint64_t bytes;
};

// Whether `magic` stands at `at` in the sector.
bool Starts(const uint8_t* sector, const char* magic, int at = 0);

// `length` bytes at `offset`, which the caller has found inside the file;
// false, with the problem, when they cannot be read.
bool ReadImageBytes(int fd, uint64_t offset, uint64_t length, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& problem);
// "disk.vmdk" -> "disk": the name a converted image is given from.
std::string ImageStem(const std::string& path);
// "disk.qcow2" -> "disk.img"; a name that already ends in .img gets "-raw".
std::string RawName(const std::string& path);

// Whether `length` bytes at `offset` lie inside a file of `bytes` bytes.
bool Inside(uint64_t offset, uint64_t length, uint64_t bytes);
// "bytes 512 to 1023" of the file; "guest sectors 0 to 127" of the disk.
std::string Range(uint64_t from, uint64_t length);
std::string Sectors(uint64_t byte, uint64_t length);

// False, with the refusal of an image whose `part` lies past the end of
// its file of `bytes` bytes, where QEMU would read zeros; `lead` says
// which file and what says how long it should be.
bool CutShort(const std::string& lead, const std::string& part, uint64_t bytes, std::string& problem);
// False, with the refusal of an image tessark cannot use in place (`what`:
// "a VDI image") and the qemu-img command that makes a raw one of it.
bool RefuseAsNotRaw(const std::string& path, const std::string& what, std::string& problem);
