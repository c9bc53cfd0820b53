// The boot cases and the disk images they boot.
#include "boot/boot_images.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "boot/processes.h"

namespace {

constexpr BootFile Missing = BootFile::Missing;
constexpr BootFile Good = BootFile::Good;
constexpr BootOutcome Winboot = BootOutcome::StartsWinboot;
constexpr BootOutcome Io = BootOutcome::StartsIo;
constexpr BootOutcome Invalid = BootOutcome::InvalidSystem;
constexpr Loads None = Loads::Nothing;
constexpr Loads LoadsW = Loads::Winboot;
constexpr Loads LoadsI = Loads::Io;

const std::vector<BootCase> Cases = {
    // name, BIOS and BPB geometry (C, H, S), partition start (C, H), sectors per cluster, root entries,
    // fillers, IO.SYS, WINBOOT.SYS, end marker entry, counted entries, decoy past the root,
    // outcome, directory reads for WINBOOT.SYS and IO.SYS, file loaded
    {"winboot_and_io", {20, 16, 63}, 0, 1, 4, 512,
     0, Good, Good, -1, 0, false, Winboot, 1, 0, LoadsW},
    {"io_only", {20, 16, 63}, 0, 1, 4, 512,
     0, Good, Missing, -1, 0, false, Io, 1, 1, LoadsI},
    {"neither_file", {20, 16, 63}, 0, 1, 4, 512,
     0, Missing, Missing, -1, 0, false, Invalid, 1, 1, None},
    {"winboot_without_bj", {20, 16, 63}, 0, 1, 4, 512,
     0, Good, BootFile::NoBj, -1, 0, false, Invalid, 1, 0, LoadsW},
    {"io_without_mz", {20, 16, 63}, 0, 1, 4, 512,
     0, BootFile::NoMz, Missing, -1, 0, false, Invalid, 1, 1, LoadsI},
    {"winboot_first_cluster_0", {20, 16, 63}, 0, 1, 4, 512,
     0, Good, BootFile::FirstClusterZero, -1, 0, false, Invalid, 1, 0, None},
    {"start_cylinder_2_head_5", {24, 16, 63}, 2, 5, 2, 512,
     0, Good, Good, -1, 0, false, Winboot, 1, 0, LoadsW},
    // Cylinder 300 needs bits 8-9 of the cylinder in the sector byte.
    {"start_cylinder_300_head_3", {310, 16, 63}, 300, 3, 1, 512,
     0, Good, Missing, -1, 0, false, Io, 1, 1, LoadsI},
    {"heads_64", {8, 64, 63}, 1, 7, 4, 512,
     0, Good, Good, -1, 0, false, Winboot, 1, 0, LoadsW},
    {"heads_255", {20, 255, 63}, 1, 200, 64, 512,
     0, Good, Good, -1, 0, false, Winboot, 1, 0, LoadsW},
    // Track numbers past 65535: the head needs all 32 bits of the track.
    {"heads_255_start_cylinder_300", {310, 255, 63}, 300, 1, 16, 512,
     0, Good, Good, -1, 0, false, Winboot, 1, 0, LoadsW},
    // 16 entries fill a root sector: fillers 0-39 put entries 40 and 41 in the third.
    {"winboot_in_third_root_sector", {20, 16, 63}, 0, 1, 4, 512,
     40, Good, Good, -1, 0, false, Winboot, 3, 0, LoadsW},
    {"io_in_third_root_sector", {20, 16, 63}, 0, 1, 4, 512,
     40, Good, Missing, -1, 0, false, Io, 3, 3, LoadsI},
    {"end_marker_before_files", {20, 16, 63}, 0, 1, 4, 512,
     40, Good, Good, 20, 0, false, Invalid, 2, 2, None},
    {"full_root_then_decoy", {20, 16, 63}, 0, 1, 4, 32,
     32, Missing, Missing, -1, 0, true, Invalid, 2, 2, None},
    // The BPB counts 24 of the 32 entries made: the files at 24 and 25 are past the count.
    {"files_past_entry_count", {20, 16, 63}, 0, 1, 4, 32,
     24, Good, Good, -1, 24, false, Invalid, 2, 2, None},
};

void Check(bool ok, const std::string& step)
{
    if (!ok)
        throw std::runtime_error(step);
}

uint16_t Word(const std::vector<uint8_t>& bytes, unsigned at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Dword(const std::vector<uint8_t>& bytes, unsigned at)
{
    return Word(bytes, at) | static_cast<uint32_t>(Word(bytes, at + 2)) << 16;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Check(in.good(), "cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Check(out.good(), "cannot write " + path);
}

void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    Check(fd >= 0, "cannot open " + path);
    ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    close(fd);
    Check(written == static_cast<ssize_t>(bytes.size()), "cannot write into " + path);
}

// The stand-in boot file as the case wants it on the disk.
std::vector<uint8_t> StandIn(const char* path, BootFile kind)
{
    std::vector<uint8_t> file = ReadFile(path);
    Check(file.size() == 2048 && file[0] == 'M' && file[512] == 'B', std::string("bad stand-in ") + path);
    if (kind == BootFile::NoMz)
        file[0] = file[1] = 0;
    if (kind == BootFile::NoBj)
        file[512] = file[513] = 0;
    return file;
}

// The root entry that holds the 11-byte name, or -1.
int FindEntry(const std::string& image, uint32_t rootStart, uint32_t rootSectors, const char* name)
{
    for (uint32_t sector = 0; sector < rootSectors; ++sector) {
        std::vector<uint8_t> bytes = ReadImageSector(image, rootStart + sector);
        for (unsigned entry = 0; entry < 16; ++entry)
            if (memcmp(&bytes[entry * 32], name, 11) == 0)
                return static_cast<int>(sector * 16 + entry);
    }
    return -1;
}

}  // namespace

std::vector<uint8_t> ReadTemplate()
{
    std::vector<uint8_t> sector = ReadFile(TESSARK_TEMPLATE_BIN);
    Check(sector.size() == 512, "TEMPLATE.BIN is not 512 bytes");
    return sector;
}

void PrintTo(const BootCase& bootCase, std::ostream* out)
{
    *out << bootCase.name;
}

const std::vector<BootCase>& BootCases()
{
    return Cases;
}

const BootCase& FindBootCase(const std::string& name)
{
    for (const BootCase& bootCase : Cases)
        if (name == bootCase.name)
            return bootCase;
    throw std::runtime_error("no boot case " + name);
}

std::vector<uint8_t> ReadImageSector(const std::string& path, uint32_t sector)
{
    std::vector<uint8_t> bytes(512);
    int fd = open(path.c_str(), O_RDONLY);
    Check(fd >= 0, "cannot open " + path);
    ssize_t got = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector) * 512);
    close(fd);
    Check(got == 512, "cannot read sector " + std::to_string(sector) + " of " + path);
    return bytes;
}

void PatchInstalledSector(BootImage& image, unsigned offset, const std::vector<uint8_t>& bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.installedSector.begin() + offset);
    WriteAt(image.path, static_cast<uint64_t>(image.partitionStart) * 512 + offset, bytes);
}

BootImage BuildBootImage(const BootCase& c, const std::string& directory)
{
    const DiskGeometry& g = c.geometry;
    BootImage image{};
    image.path = directory + "/disk.img";
    image.geometry = g;
    uint32_t diskSectors = static_cast<uint32_t>(g.Sectors());
    image.partitionStart = g.Lba(c.startCylinder, c.startHead, 1);
    uint32_t partitionSectors = (diskSectors - image.partitionStart) & ~1u;
    std::string log = directory + "/tools.log";

    WriteFile(image.path, {});
    Check(truncate(image.path.c_str(), static_cast<off_t>(diskSectors) * 512) == 0, "cannot size the image");

    std::string start = std::to_string(image.partitionStart);
    std::vector<std::string> mkfs = {TESSARK_MKFS_FAT, "-F", "16", "--offset=" + start, "-h", start,
        "-g", std::to_string(g.heads) + "/" + std::to_string(g.sectorsPerTrack), "-D", "0x80",
        "--invariant", "-s", std::to_string(c.sectorsPerCluster), "-r", std::to_string(c.rootEntries)};
    if (c.rootEntries != 512)
        mkfs.push_back("-a");   // aligning to clusters would round the root up
    mkfs.push_back(image.path);
    mkfs.push_back(std::to_string(partitionSectors / 2));
    Check(RunProgram(mkfs, log) == 0, "mkfs.fat failed, see " + log);

    std::string volume = image.path + "@@" + std::to_string(uint64_t{image.partitionStart} * 512);
    std::vector<std::string> copy = {TESSARK_MCOPY, "-i", volume};
    for (unsigned i = 0; i < c.fillers; ++i) {
        std::string name = directory + "/F" + std::to_string(100 + i).substr(1) + ".TXT";
        WriteFile(name, {});
        copy.push_back(name);
    }
    if (c.io != BootFile::Missing) {
        WriteFile(directory + "/IO.SYS", StandIn(TESSARK_STAND_IN_IO, c.io));
        copy.push_back(directory + "/IO.SYS");
    }
    if (c.winboot != BootFile::Missing) {
        WriteFile(directory + "/WINBOOT.SYS", StandIn(TESSARK_STAND_IN_WINBOOT, c.winboot));
        copy.push_back(directory + "/WINBOOT.SYS");
    }
    copy.push_back("::/");
    if (copy.size() > 4) {
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        Check(RunProgram(copy, log) == 0, "mcopy failed, see " + log);
    }

    // The partition's own sector as mkfs.fat made it, with the OEM name of
    // a Windows 95 OEM Release 2 partition.
    std::vector<uint8_t> own = ReadImageSector(image.path, image.partitionStart);
    memcpy(&own[3], "MSWIN4.1", 8);
    if (c.countedEntries) {
        own[0x11] = static_cast<uint8_t>(c.countedEntries);
        own[0x12] = static_cast<uint8_t>(c.countedEntries >> 8);
    }
    Check(Word(own, 0x0B) == 512 && Dword(own, 0x1C) == image.partitionStart &&
          Word(own, 0x18) == g.sectorsPerTrack && Word(own, 0x1A) == g.heads,
          "mkfs.fat wrote an unexpected BPB");

    uint16_t bytesPerSector = Word(own, 0x0B);
    uint16_t rootEntries = Word(own, 0x11);
    image.sectorsPerCluster = own[0x0D];
    image.rootStart = Dword(own, 0x1C) + Word(own, 0x0E) + own[0x10] * uint32_t{Word(own, 0x16)};
    image.rootSectors = (uint32_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
    image.firstDataSector = image.rootStart + image.rootSectors;

    int winboot = FindEntry(image.path, image.rootStart, image.rootSectors, "WINBOOT SYS");
    int io = FindEntry(image.path, image.rootStart, image.rootSectors, "IO      SYS");
    // The table's directory reads count on mcopy's order: fillers, IO.SYS, WINBOOT.SYS.
    Check(io == (c.io == BootFile::Missing ? -1 : c.fillers) &&
          winboot == (c.winboot == BootFile::Missing ? -1 : c.fillers + (io >= 0)),
          "mcopy did not put the files in the expected root entries");
    auto cluster = [&](int entry) -> uint16_t {
        if (entry < 0)
            return 0;
        return Word(ReadImageSector(image.path, image.rootStart + entry / 16), entry % 16 * 32 + 26);
    };
    uint64_t rootBytes = uint64_t{image.rootStart} * 512;
    if (c.winboot == BootFile::FirstClusterZero)
        WriteAt(image.path, rootBytes + winboot * 32 + 26, {0, 0});
    if (c.endMarkerAt >= 0)
        WriteAt(image.path, rootBytes + c.endMarkerAt * 32, {0});
    image.winbootCluster = cluster(winboot);
    image.ioCluster = cluster(io);

    if (c.decoyPastRoot) {
        // Entry 0 of the sector after the root names a good WINBOOT.SYS in
        // cluster 3: a loader that reads past the root starts it.
        std::vector<uint8_t> entry(32, 0);
        memcpy(&entry[0], "WINBOOT SYS", 11);
        entry[11] = 0x20;
        entry[26] = 3;
        entry[29] = 2048 >> 8;
        WriteAt(image.path, uint64_t{image.firstDataSector} * 512, entry);
        WriteAt(image.path, (uint64_t{image.firstDataSector} + image.sectorsPerCluster) * 512,
                StandIn(TESSARK_STAND_IN_WINBOOT, Good));
    }

    // Installed as TESSARK writes it: bytes 3-61 the partition's, the rest
    // the template's.
    image.installedSector = ReadTemplate();
    std::copy(own.begin() + 3, own.begin() + 62, image.installedSector.begin() + 3);
    WriteAt(image.path, uint64_t{image.partitionStart} * 512, image.installedSector);

    std::vector<uint8_t> mbr = ReadFile(TESSARK_TEST_MBR);
    Check(mbr.size() == 512, "the test MBR is not 512 bytes");
    uint32_t last = image.partitionStart + partitionSectors - 1;
    std::vector<uint8_t> entry = {0x80};
    for (ChsBytes chs : {ChsOf(g, image.partitionStart), ChsOf(g, last)}) {
        entry.insert(entry.end(), {chs.head, chs.sector, chs.cylinder});
        if (entry.size() == 4)
            entry.push_back(0x06);
    }
    for (uint32_t v : {image.partitionStart, partitionSectors})
        for (int i = 0; i < 4; ++i)
            entry.push_back(static_cast<uint8_t>(v >> 8 * i));
    std::copy(entry.begin(), entry.end(), mbr.begin() + 0x1BE);
    WriteAt(image.path, 0, mbr);
    return image;
}
