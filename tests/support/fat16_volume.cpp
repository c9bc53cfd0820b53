// FAT16 volumes in image files, made by mkfs.fat and filled by mcopy.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include "layout/boot_sector.h"
#include "support/disk_image.h"
#include "support/processes.h"

namespace {
void Check(bool ok, const std::string& step)
{
    if (!ok)
        throw std::runtime_error(step);
}
}  // namespace

Fat16Volume MakeFat16(const std::string& image, const Fat16Format& f, const std::string& log)
{
    std::string start = std::to_string(f.start);
    std::vector<std::string> mkfs = {TESSARK_MKFS_FAT, "-F", "16", "--offset=" + start, "-h", start,
        "-g", std::to_string(f.geometry.heads) + "/" + std::to_string(f.geometry.sectorsPerTrack), "-D", "0x80",
        "--invariant", "-s", std::to_string(f.sectorsPerCluster), "-r", std::to_string(f.rootEntries)};
    if (f.rootEntries != 512)
        mkfs.push_back("-a");   // aligning to clusters would round the root up
    mkfs.push_back(image);
    mkfs.push_back(std::to_string(f.sectors / 2));
    Check(RunProgram(mkfs, log) == 0, "mkfs.fat failed, see " + log);

    Sector own = ReadImageSector(image, f.start);
    Check(Le16(&own[BpbBytesPerSector]) == 512 && Le32(&own[BpbHiddenSectors]) == f.start &&
          Le16(&own[BpbSectorsPerTrack]) == f.geometry.sectorsPerTrack && Le16(&own[BpbHeads]) == f.geometry.heads,
          "mkfs.fat wrote an unexpected BPB");
    Fat16Volume volume;
    volume.image = image;
    volume.start = f.start;
    volume.sectorsPerCluster = own[BpbSectorsPerCluster];
    volume.rootStart = f.start + Le16(&own[BpbReservedSectors]) +
                       own[BpbNumberOfFats] * uint32_t(Le16(&own[BpbSectorsPerFat]));
    volume.rootSectors = (uint32_t(Le16(&own[BpbRootEntries])) * 32 + 511) / 512;
    volume.firstDataSector = volume.rootStart + volume.rootSectors;
    return volume;
}

void Fat16Volume::CopyIntoRoot(const std::vector<std::string>& files, const std::string& log) const
{
    if (files.empty())
        return;
    std::vector<std::string> copy = {TESSARK_MCOPY, "-i", image + "@@" + std::to_string(uint64_t(start) * 512)};
    copy.insert(copy.end(), files.begin(), files.end());
    copy.push_back("::/");
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    Check(RunProgram(copy, log) == 0, "mcopy failed, see " + log);
}

int Fat16Volume::FindRootEntry(const char* name) const
{
    for (uint32_t sector = 0; sector < rootSectors; ++sector) {
        Sector bytes = ReadImageSector(image, rootStart + sector);
        for (unsigned entry = 0; entry < 16; ++entry)
            if (std::memcmp(&bytes[entry * 32], name, 11) == 0)
                return int(sector * 16 + entry);
    }
    return -1;
}
