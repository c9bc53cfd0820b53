// What sysfs says about block devices: an attribute's value, a device's
// number from its "dev" file and its name from its number.
#pragma once

#include <sys/types.h>
#include <string>

// The first line of a sysfs attribute, "" when it cannot be read.
std::string SysfsValue(const std::string& attribute);
// The number in the "dev" file ("8:1") of a device's folder; false when
// it has none.
bool SysfsDeviceNumber(const std::string& folder, dev_t& number);
// The folder of a block device by its number, /sys/dev/block/MAJ:MIN.
std::string SysfsDeviceFolder(dev_t number);
// The kernel's name of a block device ("sda1"), "" when sysfs has none.
std::string SysfsDeviceName(dev_t number);
