// The machine services the program uses, and nothing else.
// src/platform/dos implements them on the BIOS and DOS, src/platform/host on
// Linux; tests bring a scripted PC. Linking two of them is a duplicate-symbol
// error, linking none an undefined one.
#pragma once

#include <stdint.h>

// ---- video: one 80x25 text page, cells of character and attribute --------
constexpr uint8_t ScreenColumns = 80;
constexpr uint8_t ScreenRows = 25;

uint8_t VideoMode();                       // int 10h AH=0Fh
void VideoSetMode(uint8_t mode);           // int 10h AH=00h
void VideoPutCell(uint8_t column, uint8_t row, uint8_t character, uint8_t attribute);
void VideoScrollUp(uint8_t attribute);     // whole page up one row, blank bottom row
void VideoClear(uint8_t attribute);        // whole page blank
void VideoCursor(uint8_t& column, uint8_t& row);   // int 10h AH=03h, page 0
void VideoSetCursor(uint8_t column, uint8_t row);  // int 10h AH=02h, page 0
void VideoSetBlink(bool blinking);         // int 10h AX=1003h
void VideoBell();

// ---- keyboard buffer and the Ctrl-Break mark ------------------------------
// DOS: the BIOS data area's buffer words; the host: its own buffer, which
// the script or the terminal fills (a look at an empty one waits a little
// for the next key instead of spinning).
bool KeyboardHasKey();         // DOS: head word != tail word
uint16_t KeyboardReadKey();    // int 16h AH=10h: scan code high, character low; waits
void KeyboardDiscard();        // DOS: tail word := head word
bool BreakTakePending();       // the mark set by Ctrl-Break; reading it clears it
bool KeyboardInputEnded();     // keys from a script that has run out; the PC's never do

// ---- the questions of the dialogue ----------------------------------------
// Each question names itself right before it waits for its key, so that a
// platform can answer it itself: the host's --yes answers the ones a script
// means and ends the run at any other. DOS only listens.
enum DialogueQuestion : uint8_t {
    QuestionInstructionPage,     // press C
    QuestionRestoreStart,        // restore: press C
    QuestionPartitionProposed,   // the partition prompt, Enter takes the proposal
    QuestionPartitionNone,       // the partition prompt, nothing proposed
    QuestionProceed,             // after the pick
    QuestionContinueAnyway,      // a sector unlike OSR2's, or NT's loader in it
    QuestionGeometryMismatch,    // the BPB's geometry is not the disk's
    QuestionOverwriteBackup,     // BOOTSEC.ORI exists
    QuestionRestoreMismatch,     // the backup is not this partition's
    QuestionLastConfirmation,    // the one before the write
};
void QuestionAsked(DialogueQuestion question);

// ---- fixed disks, by BIOS drive number; CHS bytes exactly as stored -------
void DiskReset(uint8_t drive);                                            // int 13h AH=00h
bool DiskRead(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint8_t* buffer);         // AH=02h
bool DiskWrite(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, const uint8_t* buffer);  // AH=03h
bool DiskTestReady(uint8_t drive);                                        // AH=10h
// AH=08h: the heads and sectors per track the BIOS addresses the drive
// with; false when it does not answer. `source` says where that geometry
// came from, where the platform knows more than the BIOS (the host), else null.
bool DiskParameters(uint8_t drive, uint16_t& heads, uint8_t& sectorsPerTrack, const char*& source);
// Called once the partition to work on is chosen, before anything is saved
// or written: its entry's CHS start and LBA start field. The platform ends
// the program here when that CHS reaches another sector on its disk than
// the LBA field names (the host: a geometry that does not fit the table);
// the BIOS's CHS is the disk's own, so on DOS it returns.
void DiskCheckPartitionStart(uint8_t drive, uint8_t head, uint8_t cylinder, uint8_t sector, uint32_t firstSector);

// ---- DOS file services on the one file the program keeps open -------------
// Each returns 0 or a DOS error number (150 + code for a critical error).
// A file the host will not touch (a link, a disk) ends the run there itself.
constexpr uint16_t DosFileNotFound = 2;
// Names are NUL-terminated, in the current directory of the current drive.
uint16_t FileOpenExisting(const char* name);     // int 21h AX=3D02h, read/write access
uint16_t FileOpenForReading(const char* name);   // int 21h AX=3D00h, read access
uint16_t FileCreateNew(const char* name);        // int 21h AH=5Bh, fails when the name exists
uint16_t FileDelete(const char* name);           // int 21h AH=41h, no file open
// Puts file `from` in the place of `to`, which need not exist; no file open.
// DOS: `to` is deleted (AH=41h), then `from` renamed (AH=56h), so a failing
// rename leaves only `from`. Host: one rename(2) over `to`, then the
// directory flushed: `to` is the old file or the new one, never neither.
uint16_t FileReplace(const char* from, const char* to);
// A buffer for a file name: up to 255 characters, as every text, and the NUL.
constexpr uint16_t FileNameBufferSize = 256;
// The name as the platform keeps the file, in place in a buffer of
// FileNameBufferSize bytes. On the host, a name that does not exist as
// spelled becomes the spelling of the first file whose name matches it
// regardless of case (same length), and the backup's name becomes the path
// given with --backup; DOS names have no case.
void FileNameAsStored(char* name);
uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done);        // AH=3Fh
uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done); // AH=40h
uint16_t FileSize(uint32_t& size);               // AH=42h to the end and back
uint16_t FileClose();                            // AH=3Eh

// int 21h AH=36h for drive (0 current, 1 A:, ...): AX, BX, CX as DOS returns them.
void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector);

// ---- the program's arguments, standard output and its end -----------------
uint8_t ArgumentCount();
// Argument n (0-based) as code page 437 bytes; returns its length, at most 255.
uint8_t ArgumentText(uint8_t n, char* text);
void StandardOutputWrite(const char* text, uint8_t length);   // DOS handle 1
uint16_t CodeSegment();
[[noreturn]] void ProgramExit(uint8_t code);                  // int 21h AH=4Ch

// ---- the program itself: the core defines it, the platform starts it ------
[[noreturn]] void RunProgram();    // the whole dialogue; every path ends in ProgramExit
// Whether an argument (code page 437) is one of the program's help words,
// which it answers with its usage text before it reaches a disk.
bool IsHelpArgument(const char* text, uint8_t length);
// Whether an argument (code page 437) is a whole -HD:n, and the hard disk
// the program takes from it (no range test, as the program makes none).
bool IsHardDiskArgument(const char* text, uint8_t length, uint8_t& hardDisk);
// The run-time error report (console/runtime_error.h), which DOS's critical
// error handler ends with where DOS allows no Fail.
[[noreturn]] void RuntimeError(uint8_t number);
// The partition table of hard disk n as the dialogue draws it, on the page
// (the host's --list); the run ends with an error when the master boot
// record cannot be read.
void DrawPartitionTable(uint8_t hardDisk);
// The label of a partition type, as the table shows it: six characters,
// " ???? " if unknown (code page 437).
const char* PartitionTypeLabel(uint8_t type);
// The mark that partition n's row of the table drawn last carries, and the
// OEM name the row shows (code page 437, `oemName` holds 8 characters and a
// NUL; empty for an empty partition or a failed read), probed again.
enum class RowMark : uint8_t { None, Use, NtLoader, Fat32 };
RowMark PartitionRowMark(uint8_t partition, char* oemName);
// The partition an install run proposes on hard disk n, as its table
// marks it (the table is drawn on the page first): 0-3, or 4 when none is
// marked (the host's --check).
uint8_t ProposedPartition(uint8_t hardDisk);
// The boot sector the program carries, as its loader will run: the host's
// --check reads the names the loader searches the root directory for.
const uint8_t* CarriedBootSector();
// What the program makes of a partition's first sector, for --list: the new
// loader in it; a saved sector (null: none) of its file system; its BPB's
// geometry and hidden sectors those of the disk and the partition's start.
struct SectorFindings {
    bool newLoader, savedOfItsFileSystem, bpbFitsDisk;
};
SectorFindings ExamineSector(const uint8_t* sector, const uint8_t* saved, uint16_t heads, uint8_t sectorsPerTrack,
                             uint32_t partitionStart);
