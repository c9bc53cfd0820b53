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
