// The byte checks of sector_checks.h.
#include "bootsector/sector_checks.h"
#include "dialogue/run_state.h"   // BootTemplate
#include "layout/boot_sector.h"
#include "layout/little_endian.h"

static bool SameBytes(const uint8_t* a, const uint8_t* b, uint16_t first, uint16_t last)
{
    for (uint16_t i = first; i <= last; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool CarriesNewLoader(const uint8_t* sector) { return SameBytes(sector, BootTemplate, LoaderFirst, LoaderLast); }

bool SameFileSystem(const uint8_t* saved, const uint8_t* current)
{
    for (uint16_t i = KeptFirst; i <= KeptLast; ++i)
        if (FileSystemByte(i) && saved[i] != current[i])
            return false;
    return true;
}

bool SameSector(const uint8_t* a, const uint8_t* b) { return SameBytes(a, b, 0, BootSectorSize - 1); }

bool BpbFitsDisk(const uint8_t* sector, uint16_t heads, uint8_t sectorsPerTrack, uint32_t partitionStart)
{
    return LittleEndian16(sector + BpbHeads) == heads && LittleEndian16(sector + BpbSectorsPerTrack) == sectorsPerTrack &&
           LittleEndian32(sector + BpbHiddenSectors) == partitionStart;
}
