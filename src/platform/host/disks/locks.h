// The advisory locks QEMU takes on the raw images it opens, taken the same
// way, so that a running emulator and tessark keep out of each other's
// disks: whichever comes second is refused.
#pragma once

#include <string>

enum class DiskAccess { Inspect, Write };

// Takes the locks for that access on fd (open file description locks, held
// until the descriptor is closed) and then looks for another program's
// lock that conflicts. False with the reason when one does, or when the
// locks cannot be taken; a file system without such locks counts as free.
bool LockLikeQemu(int fd, DiskAccess access, std::string& conflict);
// Takes the locks a read-only QEMU takes (it keeps QEMU writers out, not
// readers); true only when they are held and nothing conflicts, else none
// are left on fd.
bool HoldLikeQemuReader(int fd);
// Drops the locks of fd (a read handle handing them over to a write handle).
void UnlockLikeQemu(int fd);
