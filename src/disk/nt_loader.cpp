// Whether a Windows 95 boot sector has been taken over by the Windows NT
// 4.0 loader: its sector names NTLDR.
#include "disk/partition_table.h"
#include "layout/boot_sector.h"

// True when N, T, L, D and R occur in this order anywhere in the sector,
// adjacent or not, upper case only. A matched letter does not move the
// search on, which is harmless because the five letters differ.
bool HasNtLoader(const uint8_t* sector)
{
    uint16_t position = 0;
    for (const char* letter = NtLoaderLetters; *letter; ++letter) {
        while (position < BootSectorSize && sector[position] != static_cast<uint8_t>(*letter))
            ++position;
        if (position == BootSectorSize)
            return false;
    }
    return true;
}
