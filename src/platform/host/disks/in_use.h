// Disks the system itself is using, found before anything is read: an
// image file behind a loop device, and a block device with a mounted
// partition, a holder (device mapper, RAID, LVM) or swap on it, or a loop
// device whose backing file another loop device with one of those shares.
#pragma once

#include <string>
#include <sys/stat.h>

// True with the reason, in words, when the disk whose stat is `info` is
// in use by the system.
bool DiskInUse(const struct stat& info, std::string& reason);

// Another process with the disk open: the file itself, the block device
// or one of its partitions, a loop device over the image or the file
// behind a loop device, found in /proc/PID/fd by device and inode.
enum class Holders { None, Found, Unknown };
// Found with the first such program, "bochs (PID 1234)"; Unknown when
// none was found but some processes' open files could not be looked at.
// tessark and the programs it started are not other programs. `processes`
// is where the processes are listed, as in /proc.
Holders OtherHolder(const struct stat& info, std::string& holder, const std::string& processes = "/proc");
