// What the kernel says about a disk's users: /sys/block/loop*/loop/backing_file
// for image files and for the other loop devices over a loop device's
// file, the device's sysfs folder, /proc/self/mountinfo and /proc/swaps for
// block devices; /proc/PID/fd for the programs that have it open.
#include "platform/host/disks/in_use.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include "platform/host/disks/sysfs.h"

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

// The file behind loop device `name` ("loop0"), "" when it has none.
std::string LoopBackingFile(const std::string& name)
{
    std::string backing = SysfsValue("/sys/block/" + name + "/loop/backing_file");
    const std::string deleted = " (deleted)";
    if (backing.size() > deleted.size() && backing.compare(backing.size() - deleted.size(), deleted.size(), deleted) == 0)
        backing.resize(backing.size() - deleted.size());
    return backing;
}

// The loop devices ("loop3") whose backing file is that file.
std::vector<std::string> LoopDevicesOver(const struct stat& info)
{
    std::vector<std::string> loops;
    std::error_code error;
    for (const fs::directory_entry& device : fs::directory_iterator("/sys/block", error)) {
        std::string name = device.path().filename().string(), backing;
        if (name.rfind("loop", 0) == 0 && !(backing = LoopBackingFile(name)).empty() && SameFile(backing, info))
            loops.push_back(name);
    }
    return loops;
}

bool BacksLoopDevice(const struct stat& info, std::string& reason)
{
    std::vector<std::string> loops = LoopDevicesOver(info);
    if (loops.empty())
        return false;
    reason = "it is the backing file of loop device /dev/" + loops[0] + ": detach it first (losetup -d /dev/" +
             loops[0] + ")";
    return true;
}

struct BlockDevice {
    std::string name;   // as in /sys/class/block, "sda1"
    dev_t number;
};

// The device and its partitions, from its sysfs folder.
std::vector<BlockDevice> DeviceAndPartitions(dev_t number)
{
    std::vector<BlockDevice> devices;
    fs::path folder = SysfsDeviceFolder(number);
    std::string name = SysfsDeviceName(number);
    devices.push_back({name.empty() ? folder.filename().string() : name, number});
    std::error_code error;
    for (const fs::directory_entry& child : fs::directory_iterator(folder, error)) {
        dev_t partition;
        if (fs::exists(child.path() / "partition") && SysfsDeviceNumber(child.path().string(), partition))
            devices.push_back({child.path().filename().string(), partition});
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

// `about` follows the device's name in the reason.
bool DeviceInUse(dev_t number, const std::string& about, std::string& reason)
{
    for (const BlockDevice& device : DeviceAndPartitions(number)) {
        std::string what = "/dev/" + device.name + about, detail;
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

// The file behind a loop device by its number, "" when it is none.
std::string BackingFileOf(dev_t number, std::string& name)
{
    name = SysfsDeviceName(number);
    return name.rfind("loop", 0) != 0 ? "" : LoopBackingFile(name);
}

// A loop device shares its backing file with every other loop device over
// it (one with an offset, say): a file system mounted through any of them
// lives in the same sectors.
bool SiblingLoopInUse(const struct stat& info, std::string& reason)
{
    std::string name, backing = BackingFileOf(info.st_rdev, name);
    struct stat file;
    if (backing.empty() || stat(backing.c_str(), &file) != 0)
        return false;
    for (const std::string& other : LoopDevicesOver(file)) {
        dev_t number;
        if (other != name && SysfsDeviceNumber("/sys/block/" + other, number) &&
            DeviceInUse(number, ", another loop device over " + backing + ",", reason))
            return true;
    }
    return false;
}

// What counts as the disk when another program has it open.
struct DiskFiles {
    std::vector<struct stat> files;   // by device and inode
    std::vector<dev_t> devices;       // block devices, by number
};

void AddDeviceAndPartitions(DiskFiles& disk, dev_t number)
{
    for (const BlockDevice& device : DeviceAndPartitions(number))
        disk.devices.push_back(device.number);
}

DiskFiles FilesOf(const struct stat& info)
{
    DiskFiles disk;
    if (S_ISREG(info.st_mode)) {
        disk.files.push_back(info);
        for (const std::string& loop : LoopDevicesOver(info)) {
            dev_t number;
            if (SysfsDeviceNumber("/sys/block/" + loop, number))
                AddDeviceAndPartitions(disk, number);
        }
        return disk;
    }
    AddDeviceAndPartitions(disk, info.st_rdev);
    std::string name, backing = BackingFileOf(info.st_rdev, name);
    struct stat file;
    if (!backing.empty() && stat(backing.c_str(), &file) == 0)
        disk.files.push_back(file);
    return disk;
}

bool IsDisk(const DiskFiles& disk, const struct stat& held)
{
    if (S_ISBLK(held.st_mode))
        for (dev_t number : disk.devices)
            if (held.st_rdev == number)
                return true;
    for (const struct stat& file : disk.files)
        if (held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return true;
    return false;
}

// /proc mounted with hidepid hides other users' processes from all but root.
bool ProcessesHidden(const std::string& processes)
{
    if (geteuid() == 0)
        return false;
    std::ifstream in(processes + "/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string id, parent, numbers, root, mountPoint;
        words >> id >> parent >> numbers >> root >> mountPoint;
        size_t at = line.find("hidepid=");
        if (mountPoint == processes && at != std::string::npos)
            return line.compare(at, 9, "hidepid=0") != 0 && line.compare(at, 11, "hidepid=off") != 0;
    }
    return false;
}

// The PPid line of the process's status, "" when it cannot be read.
std::string ParentOf(const std::string& process)
{
    std::ifstream in(process + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("PPid:", 0) == 0 && line.find_first_not_of(" \t", 5) != std::string::npos)
            return line.substr(line.find_first_not_of(" \t", 5));
    return "";
}

// Whether tessark started the process, itself or through a program it
// started (a qemu-nbd behind a wrapper): its parents, followed up to
// tessark, to the first process or to one whose status cannot be read.
bool StartedByUs(const std::string& processes, std::string pid, const std::string& self)
{
    for (int generation = 0; generation < 64; ++generation) {
        pid = ParentOf(processes + "/" + pid);
        if (pid == self)
            return true;
        if (pid.empty() || pid == "0" || pid == "1")
            return false;
    }
    return false;
}
}  // namespace

namespace {
// A program's name: the kernel keeps 15 characters of it ("qemu-system-i38"),
// so the whole one is the file it runs (exe) or the name it was started by
// (its first argument, for a link), whichever begins as that name does.
std::string ProgramName(const std::string& process)
{
    std::string kept = FirstLine(process + "/comm");
    std::error_code error;
    std::string exe = fs::read_symlink(process + "/exe", error).filename().string();
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    std::string started;
    std::getline(std::ifstream(process + "/cmdline"), started, '\0');
    started = fs::path(started).filename().string();
    for (const std::string& name : {exe, started})
        if (!kept.empty() && name.size() > kept.size() && name.compare(0, kept.size(), kept) == 0)
            return name;
    return kept;
}
}  // namespace

Holders OtherHolder(const struct stat& info, std::string& holder, const std::string& processes)
{
    DiskFiles disk = FilesOf(info);
    DIR* listing = opendir(processes.c_str());
    if (!listing)
        return Holders::Unknown;
    bool unknown = ProcessesHidden(processes);
    std::string self = std::to_string(getpid());
    Holders found = Holders::None;
    while (struct dirent* entry = readdir(listing)) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::string fds = processes + "/" + pid + "/fd";
        DIR* descriptors = opendir(fds.c_str());
        if (!descriptors) {
            // A process that ended meanwhile holds nothing.
            unknown = unknown || errno != ENOENT;
            continue;
        }
        bool holds = false;
        while (struct dirent* fd = readdir(descriptors)) {
            struct stat file;
            if (fd->d_name[0] != '.' && stat((fds + "/" + fd->d_name).c_str(), &file) == 0 && IsDisk(disk, file)) {
                holds = true;
                break;
            }
        }
        closedir(descriptors);
        // A program tessark started itself (qemu-nbd serving an image to
        // it) holds the disk for this run.
        if (holds && !StartedByUs(processes, pid, self)) {
            std::string name = ProgramName(processes + "/" + pid);
            holder = (name.empty() ? "a program" : name) + " (PID " + pid + ")";
            found = Holders::Found;
            break;
        }
    }
    closedir(listing);
    return found != Holders::None ? found : unknown ? Holders::Unknown : Holders::None;
}

bool DiskInUse(const struct stat& info, std::string& reason)
{
    if (S_ISBLK(info.st_mode))
        return DeviceInUse(info.st_rdev, "", reason) || SiblingLoopInUse(info, reason);
    return S_ISREG(info.st_mode) && BacksLoopDevice(info, reason);
}
