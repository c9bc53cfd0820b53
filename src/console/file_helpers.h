// Whether a file can be opened, and the free space of a DOS drive.
#pragma once

#include <stdint.h>

// True when the file opens with read/write access and closes again; a
// read-only or missing file, a directory and the empty name are false.
bool FileExists(const char* name);

// Free bytes of a drive (0 the current one). Amounts of 2 GiB and more are
// reported as 2 GiB - 1, which a signed 32-bit count can still hold.
int32_t FreeSpace(uint8_t drive);
