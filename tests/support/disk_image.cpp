// The disks of the tests, built in one place.
#include "support/disk_image.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include "layout/boot_sector.h"

namespace {
void Check(bool ok, const std::string& step)
{
    if (!ok)
        throw std::runtime_error(step);
}

void PutChs(uint8_t* at, const ChsBytes& chs)
{
    at[ChsHead] = chs.head;
    at[ChsSector] = chs.sector;
    at[ChsCylinder] = chs.cylinder;
}
}  // namespace

uint16_t Le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
uint32_t Le32(const uint8_t* bytes) { return Le16(bytes) | uint32_t(Le16(bytes + 2)) << 16; }
void PutLe16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void PutLe32(uint8_t* at, uint32_t value)
{
    PutLe16(at, uint16_t(value));
    PutLe16(at + 2, uint16_t(value >> 16));
}

ChsBytes ToolChs(const DiskGeometry& g, uint32_t lba)
{
    if (lba / (uint32_t(g.heads) * g.sectorsPerTrack) > 1023)
        return Chs(1023, g.heads - 1, g.sectorsPerTrack);
    return ChsOf(g, lba);
}

PartitionEntry EntryAt(const DiskGeometry& g, uint32_t lba, uint8_t type, uint32_t sectors, bool active)
{
    PartitionEntry entry;
    entry.boot = active ? ActiveBootIndicator : 0;
    entry.type = type;
    entry.start = ToolChs(g, lba);
    entry.end = ToolChs(g, lba + sectors - 1);
    entry.firstSector = lba;
    entry.sectors = sectors;
    return entry;
}

Sector MasterBootRecord(const std::vector<PartitionEntry>& entries, bool signature)
{
    Sector mbr{};
    for (size_t i = 0; i < entries.size() && i < PartitionEntryCount; ++i) {
        const PartitionEntry& e = entries[i];
        uint8_t* entry = &mbr[PartitionTableOffset + PartitionEntrySize * i];
        entry[EntryBootIndicator] = e.boot;
        PutChs(entry + EntryStartHead, e.start);
        entry[EntryType] = e.type;
        PutChs(entry + EntryEndHead, e.end);
        PutLe32(entry + EntryFirstSector, e.firstSector);
        PutLe32(entry + EntrySectorCount, e.sectors);
    }
    if (signature)
        mbr[BootSignatureOffset] = BootSignature0, mbr[BootSignatureOffset + 1] = BootSignature1;
    return mbr;
}

Sector BootSector(const std::string& oemName, const std::string& fileSystem)
{
    Sector s{};
    s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;   // JMP SHORT past the extended BPB, NOP
    std::memcpy(&s[OemNameOffset], oemName.data(), std::min<size_t>(oemName.size(), OemNameLength));
    std::memcpy(&s[EbpbFileSystemType], fileSystem.data(), std::min<size_t>(fileSystem.size(), FileSystemTypeLength));
    s[BootSignatureOffset] = BootSignature0, s[BootSignatureOffset + 1] = BootSignature1;
    return s;
}

Sector FatBootSector(const std::string& oemName, const std::string& fileSystem, uint32_t totalSectors,
                     uint32_t hiddenSectors, const DiskGeometry& g)
{
    Sector s = BootSector(oemName + "        ", fileSystem + "        ");
    PutLe16(&s[BpbBytesPerSector], 512);
    s[BpbSectorsPerCluster] = 32;
    PutLe16(&s[BpbReservedSectors], 1);
    s[BpbNumberOfFats] = 2;
    PutLe16(&s[BpbRootEntries], 512);
    PutLe32(&s[BpbTotalSectors32], totalSectors);
    s[BpbMediaDescriptor] = 0xF8;
    PutLe16(&s[BpbSectorsPerFat], 250);
    PutLe16(&s[BpbSectorsPerTrack], uint16_t(g.sectorsPerTrack));
    PutLe16(&s[BpbHeads], uint16_t(g.heads));
    PutLe32(&s[BpbHiddenSectors], hiddenSectors);
    s[EbpbDriveNumber] = 0x80;
    s[EbpbSignature] = 0x29;
    PutLe32(&s[EbpbVolumeSerial], 0x1234ABCD);
    std::memcpy(&s[EbpbVolumeLabel], "OLD SECTOR ", 11);
    for (size_t i = KeptLast + 1; i < BootSignatureOffset; ++i)
        s[i] = uint8_t(0x90 + i % 7);   // stands for the old loader
    return s;
}

// ---- image files ----------------------------------------------------------
void WriteDiskImage(const std::string& path, uint64_t bytes, const std::map<uint32_t, Sector>& sectors)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "cannot create " + path);
    bool ok = ftruncate(fd, off_t(bytes)) == 0;
    for (const auto& [lba, sector] : sectors)
        ok = ok && pwrite(fd, sector.data(), sector.size(), off_t(lba) * 512) == ssize_t(sector.size());
    close(fd);
    Check(ok, "cannot write the disk image " + path);
}

Sector ReadImageSector(const std::string& path, uint32_t lba)
{
    Sector sector{};
    int fd = open(path.c_str(), O_RDONLY);
    Check(fd >= 0, "cannot open " + path);
    ssize_t got = pread(fd, sector.data(), sector.size(), off_t(lba) * 512);
    close(fd);
    Check(got == ssize_t(sector.size()), "cannot read sector " + std::to_string(lba) + " of " + path);
    return sector;
}

void WriteImageBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    Check(fd >= 0, "cannot open " + path);
    ssize_t written = pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
    close(fd);
    Check(written == ssize_t(bytes.size()), "cannot write into " + path);
}

void WriteImageLe(const std::string& path, uint64_t offset, uint64_t value, int count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[size_t(i)] = uint8_t(value >> 8 * i);
    WriteImageBytes(path, offset, bytes);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Check(in.good(), "cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Check(out.good(), "cannot write " + path);
}

std::vector<uint8_t> HdiHeader(const DiskGeometry& geometry, uint32_t headerBytes)
{
    std::vector<uint8_t> header(headerBytes);
    const uint32_t words[8] = {0, 0, headerBytes, uint32_t(geometry.Bytes()), 512, uint32_t(geometry.sectorsPerTrack),
                               uint32_t(geometry.heads), uint32_t(geometry.cylinders)};
    for (int i = 0; i < 8; ++i)
        PutLe32(header.data() + 4 * i, words[i]);
    return header;
}

void WriteHdiImage(const std::string& path, const std::string& rawImage, const DiskGeometry& geometry,
                   uint32_t headerBytes)
{
    std::vector<uint8_t> image = HdiHeader(geometry, headerBytes), raw = ReadWholeFile(rawImage);
    image.insert(image.end(), raw.begin(), raw.end());
    WriteWholeFile(path, image);
}
