// Whether BOOTSEC.ORI belongs to the partition it is about to go back to.
// An install keeps bytes 3-61, so after one the partition's sector and its
// backup agree there exactly. A backup from another PC, another disk or
// from before a format would give the partition a BPB not its own: its
// file system would be lost. The user sees where the two differ and decides.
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
enum FieldKind : uint8_t { Characters, TotalCount, Count, Geometry, Serial };

// One row of the table: the field's bytes and how its value is written.
struct Field {
    const char* name;
    uint8_t offset, length;
    FieldKind kind;
};

constexpr Field Fields[] = {
    {"OEM name", OemNameOffset, OemNameLength, Characters},
    {"Total sectors", BpbTotalSectors16, 2, TotalCount},   // and the 32-bit count
    {"Hidden sectors", BpbHiddenSectors, 4, Count},
    {"Geometry", BpbSectorsPerTrack, 4, Geometry},         // and the heads behind it
    {"Serial number", EbpbVolumeSerial, 4, Serial},
    {"Label", EbpbVolumeLabel, VolumeLabelLength, Characters},
};
constexpr uint8_t FieldCount = sizeof Fields / sizeof Fields[0], TotalRow = 1;
static_assert(FieldCount < 8, "one bit per row and one for the rest");
static_assert(BpbSectorsPerTrack + 2 == BpbHeads, "the geometry row covers both words");
// Where the parts of a row start: "      OEM name      : " is 22 columns
// wide, each value 24.
constexpr uint8_t NameColumn = 6, ColonColumn = 20, FirstValueColumn = 22, SecondValueColumn = 46;

// The row of each byte of the kept range, FieldCount for none.
struct RowMap {
    uint8_t row[KeptLast + 1];
};
constexpr RowMap MakeRowMap()
{
    RowMap map{};
    for (uint8_t& row : map.row)
        row = FieldCount;
    for (uint8_t n = 0; n < FieldCount; ++n)
        for (uint8_t i = 0; i < Fields[n].length; ++i)
            map.row[Fields[n].offset + i] = n;
    for (uint8_t i = 0; i < 4; ++i)
        map.row[BpbTotalSectors32 + i] = TotalRow;
    return map;
}
constexpr RowMap RowOfByte = MakeRowMap();

void WriteField(const Field& field, const uint8_t* sector)
{
    const uint8_t* at = sector + field.offset;
    uint32_t value = LittleEndian32(at);
    switch (field.kind) {
    case Characters:
        // Control codes would move the cursor or ring the bell on the screen.
        for (uint8_t i = 0; i < field.length; ++i)
            WriteChar(at[i] < 32 ? ' ' : static_cast<char>(at[i]));
        return;
    case Geometry:
        WriteNumber(LittleEndian16(sector + BpbHeads));
        Write(" heads, ");
        WriteNumber(uint16_t(value));
        Write(" sectors");
        return;
    case Serial:   // XXXX-XXXX, the high word first
        for (int8_t shift = 28; shift >= 0; shift -= 4) {
            uint8_t digit = value >> shift & 0x0F;
            WriteChar(static_cast<char>(digit < 10 ? '0' + digit : 'A' - 10 + digit));
            if (shift == 16)
                WriteChar('-');
        }
        return;
    case TotalCount:   // the 16-bit count, or the 32-bit one where it is 0
        value = uint16_t(value);
        if (value == 0)
            value = LittleEndian32(sector + BpbTotalSectors32);
        break;
    case Count:
        break;
    }
    WriteNumber(value);
}

// Blanks up to the column.
void PadTo(uint8_t column)
{
    while (CursorColumn() < column)
        WriteChar(' ');
}

// The rows whose bytes differ, under a header, then a line for differing
// bytes that no row shows.
void ShowDifferences()
{
    uint8_t rows = 0;   // bit n: row n differs; bit FieldCount: some other byte
    for (uint8_t offset = KeptFirst; offset <= KeptLast; ++offset)
        if (BootTemplate[offset] != BufferA[offset])
            rows |= 1 << RowOfByte.row[offset];
    SetColors(3, 0);
    if (rows & ((1 << FieldCount) - 1)) {
        PadTo(FirstValueColumn);
        Write("in the backup");
        PadTo(SecondValueColumn);
        WritePieces(PIECE("on the partition") LINE_END);
    }
    for (uint8_t n = 0; n < FieldCount; ++n) {
        if (!(rows >> n & 1))
            continue;
        PadTo(NameColumn);
        Write(Fields[n].name);
        PadTo(ColonColumn);
        WritePieces(PIECE(": ") LIGHT_CYAN);
        WriteField(Fields[n], BootTemplate);
        PadTo(SecondValueColumn);
        WriteField(Fields[n], BufferA);
        WritePieces(LINE_END CYAN);
    }
    if (rows >> FieldCount & 1)
        WritePieces(LIGHT_RED PIECE("      Other fields of the BIOS parameter block differ too.") LINE_END);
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
        ShowDifferences();
    WritePieces(WHITE PIECE("   Restore anyway ? (y/N)  ") BLINKING_YELLOW_ON_RED PIECE(" Data may be lost ! "));
    AnswerYesOrAbort(QuestionRestoreMismatch);
}
