// FileExists and FreeSpace over the platform's DOS file services.
#include "console/file_helpers.h"
#include "platform/platform.h"

bool FileExists(const char* name)
{
    if (name[0] == 0)
        return false;
    if (FileOpenExisting(name) != 0)
        return false;
    return FileClose() == 0;
}

int32_t FreeSpace(uint8_t drive)
{
    uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
    DriveFreeSpace(drive, sectorsPerCluster, freeClusters, bytesPerSector);
    constexpr uint32_t limit = 0x7FFFFFFF;
    uint32_t bytesPerCluster = uint32_t(sectorsPerCluster) * bytesPerSector;
    if (bytesPerCluster != 0 && freeClusters > limit / bytesPerCluster)
        return int32_t(limit);
    return int32_t(bytesPerCluster * freeClusters);
}
