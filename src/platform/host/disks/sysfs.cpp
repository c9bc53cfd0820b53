// Reads sysfs for the checks of what the system does with a disk.
#include "platform/host/disks/sysfs.h"

#include <sys/sysmacros.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

std::string SysfsValue(const std::string& attribute)
{
    std::ifstream in(attribute);
    std::string line;
    std::getline(in, line);
    return line;
}

bool SysfsDeviceNumber(const std::string& folder, dev_t& number)
{
    unsigned maj = 0, min = 0;
    char colon = 0, rest = 0;
    std::string value = SysfsValue(folder + "/dev");
    if (std::sscanf(value.c_str(), "%u%c%u%c", &maj, &colon, &min, &rest) != 3 || colon != ':')
        return false;
    number = makedev(maj, min);
    return true;
}

std::string SysfsDeviceFolder(dev_t number)
{
    return "/sys/dev/block/" + std::to_string(major(number)) + ":" + std::to_string(minor(number));
}

std::string SysfsDeviceName(dev_t number)
{
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(SysfsDeviceFolder(number), error);
    return error ? "" : real.filename().string();
}
