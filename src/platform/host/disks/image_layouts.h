// The layouts of the images' own headers, as their published descriptions
// give them, for the recogniser: the fields in each format's byte order,
// the traps of the formats QEMU serves and the geometry each header gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "layout/little_endian.h"
#include "platform/host/disks/image_format.h"

// A field of `count` bytes, highest byte first (VHD, qcow2).
uint64_t BigEndian(const uint8_t* bytes, int count);
// `length` bytes at `offset`, which the caller has found inside the file;
// false, with the problem, when they cannot be read.
bool ReadImageBytes(int fd, uint64_t offset, uint64_t length, const std::string& path, std::vector<uint8_t>& bytes,
                    std::string& problem);
// "disk.vmdk" -> "disk": the name a converted image is given from.
std::string ImageStem(const std::string& path);

// What QEMU would get wrong without a sign, each false with the refusal:
// an encrypted qcow2, a differencing VDI or VHD, a stream-optimized VMDK,
// and tables or data past the end of a file cut short where QEMU would
// read zeros; what QEMU refuses itself is left to it.
bool Qcow2QemuCanServe(int fd, const uint8_t* first, const std::string& path, uint64_t bytes, std::string& problem);
bool VdiQemuCanServe(int fd, const uint8_t* first, const std::string& path, uint64_t bytes, std::string& problem);
bool VhdQemuCanServe(int fd, const uint8_t* footer, const std::string& path, uint64_t bytes, std::string& problem);
bool SparseVmdkQemuCanServe(int fd, const uint8_t* first, const std::string& descriptor, const std::string& path,
                            uint64_t bytes, std::string& problem);
bool VmdkDescriptorQemuCanServe(const std::string& descriptor, const std::string& path, std::string& problem);

// The geometry a header gives, or the note on why it gives none usable.
void SetHeaderGeometry(ImageFormat& format, GeometrySource source, uint64_t cylinders, uint64_t heads,
                       uint64_t sectorsPerTrack);
void VhdFooterGeometry(const uint8_t* footer, ImageFormat& format);
void VdiHeaderGeometry(const uint8_t* first, ImageFormat& format);
void VmdkDescriptorGeometry(const std::string& descriptor, ImageFormat& format);
// A VMDK's text descriptor: the file itself when it is one, else the one
// a sparse header points at (empty where there is none).
bool ReadVmdkDescriptor(int fd, const uint8_t* first, const std::string& path, uint64_t bytes,
                        std::string& descriptor, std::string& problem);
// The value of `key = "value"` in a descriptor, empty where it is missing.
std::string DescriptorValue(const std::string& descriptor, const std::string& key);
