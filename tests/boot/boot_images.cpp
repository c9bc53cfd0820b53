// The boot cases and the disk images they boot.
#include "boot/boot_images.h"

#include <string.h>

#include <stdexcept>

#include "layout/boot_sector.h"
#include "support/disk_image.h"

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

// The stand-in boot file as the case wants it on the disk.
std::vector<uint8_t> StandIn(const char* path, BootFile kind)
{
    std::vector<uint8_t> file = ReadWholeFile(path);
    Check(file.size() == 2048 && file[0] == 'M' && file[512] == 'B', std::string("bad stand-in ") + path);
    if (kind == BootFile::NoMz)
        file[0] = file[1] = 0;
    if (kind == BootFile::NoBj)
        file[512] = file[513] = 0;
    return file;
}

}  // namespace

std::vector<uint8_t> ReadTemplate()
{
    std::vector<uint8_t> sector = ReadWholeFile(TESSARK_TEMPLATE_BIN);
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

void PatchInstalledSector(BootImage& image, unsigned offset, const std::vector<uint8_t>& bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.installedSector.begin() + offset);
    WriteImageBytes(image.path, static_cast<uint64_t>(image.partitionStart) * 512 + offset, bytes);
}

BootImage BuildBootImage(const BootCase& c, const std::string& directory)
{
    const DiskGeometry& g = c.geometry;
    BootImage image{};
    image.path = directory + "/disk.img";
    image.geometry = g;
    image.partitionStart = g.Lba(c.startCylinder, c.startHead, 1);
    uint32_t partitionSectors = (static_cast<uint32_t>(g.Sectors()) - image.partitionStart) & ~1u;
    std::string log = directory + "/tools.log";

    WriteDiskImage(image.path, g.Bytes());
    Fat16Volume volume = MakeFat16(image.path, {g, image.partitionStart, partitionSectors, c.sectorsPerCluster,
                                                c.rootEntries}, log);
    std::vector<std::string> files;
    for (unsigned i = 0; i < c.fillers; ++i) {
        files.push_back(directory + "/F" + std::to_string(100 + i).substr(1) + ".TXT");
        WriteWholeFile(files.back(), {});
    }
    if (c.io != BootFile::Missing) {
        files.push_back(directory + "/IO.SYS");
        WriteWholeFile(files.back(), StandIn(TESSARK_STAND_IN_IO, c.io));
    }
    if (c.winboot != BootFile::Missing) {
        files.push_back(directory + "/WINBOOT.SYS");
        WriteWholeFile(files.back(), StandIn(TESSARK_STAND_IN_WINBOOT, c.winboot));
    }
    volume.CopyIntoRoot(files, log);

    // The partition's own sector as mkfs.fat made it, with the OEM name of
    // a Windows 95 OEM Release 2 partition.
    Sector own = ReadImageSector(image.path, image.partitionStart);
    memcpy(&own[OemNameOffset], "MSWIN4.1", OemNameLength);
    if (c.countedEntries)
        PutLe16(&own[BpbRootEntries], c.countedEntries);
    image.sectorsPerCluster = volume.sectorsPerCluster;
    image.rootStart = volume.rootStart;
    image.rootSectors = volume.rootSectors;
    image.firstDataSector = volume.firstDataSector;

    int winboot = volume.FindRootEntry("WINBOOT SYS");
    int io = volume.FindRootEntry("IO      SYS");
    // The table's directory reads count on mcopy's order: fillers, IO.SYS, WINBOOT.SYS.
    Check(io == (c.io == BootFile::Missing ? -1 : c.fillers) &&
          winboot == (c.winboot == BootFile::Missing ? -1 : c.fillers + (io >= 0)),
          "mcopy did not put the files in the expected root entries");
    auto cluster = [&](int entry) -> uint16_t {
        if (entry < 0)
            return 0;
        return Le16(&ReadImageSector(image.path, image.rootStart + entry / 16)[entry % 16 * 32 + 26]);
    };
    if (c.winboot == BootFile::FirstClusterZero)
        WriteImageBytes(image.path, volume.RootEntryOffset(winboot) + 26, {0, 0});
    if (c.endMarkerAt >= 0)
        WriteImageBytes(image.path, volume.RootEntryOffset(c.endMarkerAt), {0});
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
        WriteImageBytes(image.path, uint64_t{image.firstDataSector} * 512, entry);
        WriteImageBytes(image.path, (uint64_t{image.firstDataSector} + image.sectorsPerCluster) * 512,
                        StandIn(TESSARK_STAND_IN_WINBOOT, Good));
    }

    // Installed as TESSARK writes it: the kept bytes the partition's, the
    // rest the template's.
    image.installedSector = ReadTemplate();
    std::copy(own.begin() + KeptFirst, own.begin() + KeptLast + 1, image.installedSector.begin() + KeptFirst);
    WriteImageBytes(image.path, uint64_t{image.partitionStart} * 512, image.installedSector);

    // The test MBR's code with the one active FAT16 partition.
    std::vector<uint8_t> code = ReadWholeFile(TESSARK_TEST_MBR);
    Check(code.size() == 512, "the test MBR is not 512 bytes");
    Sector mbr = MasterBootRecord({EntryAt(g, image.partitionStart, 0x06, partitionSectors, true)});
    std::copy(code.begin(), code.begin() + PartitionTableOffset, mbr.begin());
    WriteImageBytes(image.path, 0, std::vector<uint8_t>(mbr.begin(), mbr.end()));
    return image;
}
