// Whether BOOTSEC.ORI belongs to the partition it is about to go back to.
// An install keeps bytes 3-61, so after one the partition's sector and its
// backup agree there, bar the flags byte that Linux or Windows NT sets while
// they have the file system mounted. A backup from another PC, another disk or
// from before a format would give the partition a BPB not its own: its
// file system would be lost. The user is told which fields differ and decides.
#include "bootsector/restore_belongs.h"
#include "bootsector/sector_checks.h"
#include "console/console.h"
#include "console/pieces.h"
#include "dialogue/questions.h"
#include "dialogue/run_state.h"
#include "disk/sector_access.h"
#include "layout/boot_sector.h"
#include "layout/little_endian.h"

namespace {
// The fields a user knows a file system by, each with its bytes; every
// other byte that tells file systems apart counts as the last name.
struct Field {
    const char* name;
    uint8_t offset, length;
};
constexpr Field Fields[] = {
    {"OEM name", OemNameOffset, OemNameLength},
    {"total sectors", BpbTotalSectors16, 2},   // and the 32-bit count
    {"hidden sectors", BpbHiddenSectors, 4},
    {"geometry", BpbSectorsPerTrack, 4},       // and the heads behind it
    {"serial number", EbpbVolumeSerial, 4},
    {"label", EbpbVolumeLabel, VolumeLabelLength},
};
constexpr uint8_t FieldCount = sizeof Fields / sizeof Fields[0], TotalRow = 1;
static_assert(FieldCount < 8, "one bit per field and one for the rest");
static_assert(BpbSectorsPerTrack + 2 == BpbHeads, "the geometry covers both words");
const char OtherFields[] = "other BPB fields";
// A name starting past this column would run over the line's end.
constexpr uint8_t LastNameColumn = 79 - sizeof OtherFields - 1;

// The field of each byte of the kept range, FieldCount for none.
struct FieldMap {
    uint8_t field[KeptLast + 1];
};
constexpr FieldMap MakeFieldMap()
{
    FieldMap map{};
    for (uint8_t& field : map.field)
        field = FieldCount;
    for (uint8_t n = 0; n < FieldCount; ++n)
        for (uint8_t i = 0; i < Fields[n].length; ++i)
            map.field[Fields[n].offset + i] = n;
    for (uint8_t i = 0; i < 4; ++i)
        map.field[BpbTotalSectors32 + i] = TotalRow;
    return map;
}
constexpr FieldMap FieldOfByte = MakeFieldMap();

// The names of the fields whose bytes differ, in one sentence that wraps
// under its own start.
void NameDifferences()
{
    uint8_t differ = 0;   // bit n: field n differs; bit FieldCount: some other byte
    for (uint8_t offset = KeptFirst; offset <= KeptLast; ++offset)
        if (FileSystemByte(offset) && BootTemplate[offset] != BufferA[offset])
            differ |= 1 << FieldOfByte.field[offset];
    WritePieces(PIECE("            They differ in:"));
    const char* separator = " ";
    for (uint8_t n = 0; n <= FieldCount; ++n) {
        if (!(differ >> n & 1))
            continue;
        Write(separator);
        separator = ", ";
        if (CursorColumn() > LastNameColumn)
            WritePieces(LINE_END PIECE("            "));
        Write(n < FieldCount ? Fields[n].name : OtherFields);
    }
    WritePieces(PIECE(".") LINE_END);
}
}  // namespace

void CheckBackupBelongs()
{
    ReadChosenPartition();
    if (SameFileSystem(BootTemplate, BufferA))
        return;
    WritePieces(TAG(" WARNING: ") PIECE(" The saved sector is not the one of this partition's file system !")
                LINE_END);
    // A zeroed or overwritten sector is a reason to restore, not to refuse.
    if (LittleEndian16(BufferA + BootSignatureOffset) != (BootSignature1 << 8 | BootSignature0))
        WritePieces(PIECE("            The partition holds no boot sector now.") LINE_END);
    else
        NameDifferences();
    WritePieces(WHITE PIECE("   Restore anyway ? (y/N)  ") BLINKING_YELLOW_ON_RED PIECE(" Data may be lost ! "));
    AnswerYesOrAbort(QuestionRestoreMismatch);
}
