// What the kernel says about a disk's users: /sys/block/loop*/loop/backing_file
// for image files, the device's sysfs folder, /proc/self/mountinfo and
// /proc/swaps for block devices.
#include "platform/host/host_disk_in_use.h"

#include <sys/sysmacros.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::string FirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool SameFile(const std::string& path, const struct stat& info)
{
    struct stat other;
    return stat(path.c_str(), &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino;
}

bool BacksLoopDevice(const struct stat& info, std::string& reason)
{
    std::error_code error;
    for (const fs::directory_entry& device : fs::directory_iterator("/sys/block", error)) {
        std::string name = device.path().filename().string();
        if (name.rfind("loop", 0) != 0)
            continue;
        std::string backing = FirstLine(device.path() / "loop" / "backing_file");
        const std::string deleted = " (deleted)";
        if (backing.size() > deleted.size() && backing.compare(backing.size() - deleted.size(), deleted.size(), deleted) == 0)
            backing.resize(backing.size() - deleted.size());
        if (!backing.empty() && SameFile(backing, info)) {
            reason = "it is the backing file of loop device /dev/" + name +
                     ": detach it first (losetup -d /dev/" + name + ")";
            return true;
        }
    }
    return false;
}

struct BlockDevice {
    std::string name;   // as in /sys/class/block, "sda1"
    dev_t number;
};

// The device and its partitions, from its sysfs folder.
std::vector<BlockDevice> DeviceAndPartitions(dev_t number)
{
    std::vector<BlockDevice> devices;
    fs::path folder = "/sys/dev/block/" + std::to_string(major(number)) + ":" + std::to_string(minor(number));
    std::error_code error;
    fs::path real = fs::canonical(folder, error);
    devices.push_back({error ? folder.filename().string() : real.filename().string(), number});
    for (const fs::directory_entry& child : fs::directory_iterator(folder, error)) {
        if (!fs::exists(child.path() / "partition"))
            continue;
        unsigned maj = 0, min = 0;
        char colon = 0;
        std::istringstream(FirstLine(child.path() / "dev")) >> maj >> colon >> min;
        devices.push_back({child.path().filename().string(), makedev(maj, min)});
    }
    return devices;
}

bool HasHolder(const BlockDevice& device, std::string& holder)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/block/" + device.name + "/holders", error)) {
        holder = entry.path().filename().string();
        return true;
    }
    return false;
}

// The mount point of the first file system on the device, from mountinfo:
// "id parent major:minor root mount-point ...".
bool MountedAt(const BlockDevice& device, std::string& mountPoint)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string line, wanted = std::to_string(major(device.number)) + ":" + std::to_string(minor(device.number));
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string id, parent, numbers, root;
        words >> id >> parent >> numbers >> root >> mountPoint;
        if (numbers == wanted)
            return true;
    }
    return false;
}

bool UsedAsSwap(const BlockDevice& device)
{
    std::ifstream in("/proc/swaps");
    std::string line;
    std::getline(in, line);   // the heading
    while (std::getline(in, line)) {
        std::string path = line.substr(0, line.find_first_of(" \t"));
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device.number)
            return true;
    }
    return false;
}

bool DeviceInUse(const struct stat& info, std::string& reason)
{
    for (const BlockDevice& device : DeviceAndPartitions(info.st_rdev)) {
        std::string what = "/dev/" + device.name, detail;
        if (MountedAt(device, detail))
            reason = what + " is mounted on " + detail + ": unmount it first";
        else if (UsedAsSwap(device))
            reason = what + " is in use as swap: swapoff it first";
        else if (HasHolder(device, detail))
            reason = what + " is held by " + detail + " (device mapper, RAID or LVM): release it first";
        else
            continue;
        return true;
    }
    return false;
}
}  // namespace

bool DiskInUse(const struct stat& info, std::string& reason)
{
    if (S_ISBLK(info.st_mode))
        return DeviceInUse(info, reason);
    return S_ISREG(info.st_mode) && BacksLoopDevice(info, reason);
}
