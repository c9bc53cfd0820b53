// The geometry warning: the boot sector's heads, sectors per track and
// start beside the hard disk's, as the PC addresses it.
#include "bootsector/check_boot_geometry.h"
#include "bootsector/sector_checks.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/bios_drive.h"
#include "layout/boot_sector.h"
#include "layout/little_endian.h"

// A row behind its label (pieces): "H heads, S sectors per track, start N",
// or "geometry not reported, start N" where the BIOS gave no geometry.
static void WriteGeometryRow(const char* label, bool reported, uint16_t heads, uint16_t sectorsPerTrack,
                             uint32_t start)
{
    WritePieces(label);
    if (reported) {
        WriteNumber(heads);
        Write(" heads, ");
        WriteNumber(sectorsPerTrack);
        Write(" sectors per track");
    } else {
        Write("geometry not reported");
    }
    Write(", start ");
    WriteNumber(start);
    LineEnd();
}

bool WarnOfGeometryMismatch()
{
    const PartitionSlot& slot = PartitionSlots[ChosenPartition];
    uint16_t heads = 0;
    uint8_t sectorsPerTrack = 0;
    const char* source = nullptr;
    bool reported = DiskParameters(BiosDrive(RunOptions.hardDisk), heads, sectorsPerTrack, source);
    uint32_t hidden = LittleEndian32(BufferA + BpbHiddenSectors);
    if (reported ? BpbFitsDisk(BufferA, heads, sectorsPerTrack, slot.firstSector) : hidden == slot.firstSector)
        return false;

    WritePieces(TAG(" WARNING: ") PIECE(" The boot sector does not describe this disk as the PC sees it !") LINE_END);
    WriteGeometryRow(CYAN PIECE("      Boot sector   : ") LIGHT_CYAN, true, LittleEndian16(BufferA + BpbHeads),
                     LittleEndian16(BufferA + BpbSectorsPerTrack), hidden);
    WriteGeometryRow(CYAN PIECE("      Hard disk     : ") LIGHT_CYAN, reported, heads, sectorsPerTrack,
                     slot.firstSector);
    if (source) {
        WritePieces(CYAN PIECE("                      (geometry "));
        // A line feed in the platform's words goes on under them.
        for (; *source; ++source) {
            if (*source != '\n') {
                WriteChar(*source);
                continue;
            }
            LineEnd();
            WritePieces(PIECE("                       "));
        }
        WritePieces(PIECE(")") LINE_END);
    }
    WritePieces(LIGHT_RED PIECE(" The new loader finds its files with the boot sector's values: at boot it would\r\n"
                                " read the wrong sectors and stop with \"Ungueltiges System\" or \"E/A-Fehler\".")
                    LINE_END);
    return true;
}
