// The DOS file services on the one file the program keeps open, and the
// free space of a drive. A critical error comes back through the int 24h
// handler (startup.S), which answers Fail where DOS allows it: the call then
// reports 150 + the critical-error code instead of DOS's own error number.
// Where DOS allows no Fail, the handler ends the program with that number.
#include "platform/platform.h"
#include "platform/dos/flush_writes.h"
#include "platform/dos/register_frame.h"
#include "platform/dos/startup.h"

extern "C" volatile uint16_t CriticalError;   // low byte of DI; NoCriticalError when none
volatile uint16_t CriticalError;

constexpr uint16_t NoCriticalError = 0xFFFF;
constexpr uint16_t CriticalErrorBase = 150;

static uint16_t OpenHandle;

void CriticalErrorExit(uint8_t code) { RuntimeError(uint8_t(CriticalErrorBase + code)); }

// int 21h on Registers as the caller set them; returns 0 or the error
// number of a failed call.
static uint16_t Dos()
{
    CriticalError = NoCriticalError;
    Interrupt(0x21);
    if (!Carry(Registers))
        return 0;
    if (CriticalError != NoCriticalError)
        return uint16_t(CriticalErrorBase + (CriticalError & 0xFF));
    return Registers.ax;
}

static uint16_t Dos(uint16_t ax, uint16_t dx, uint16_t bx = 0)
{
    SetRegisters(ax, dx, bx);
    return Dos();
}

// AH=5Bh create new (CX=0, normal attributes) / AH=3Dh open with AL the
// access (00h read, 02h read and write); DS:DX the name; the handle in AX.
static uint16_t Open(const char* name, uint16_t function)
{
    uint16_t error = Dos(function, Offset(name));
    if (error == 0)
        OpenHandle = Registers.ax;
    return error;
}

uint16_t FileOpenExisting(const char* name) { return Open(name, 0x3D02); }
uint16_t FileOpenForReading(const char* name) { return Open(name, 0x3D00); }
uint16_t FileCreateNew(const char* name) { return Open(name, 0x5B00); }

// AH=41h delete DS:DX.
uint16_t FileDelete(const char* name) { return Dos(0x4100, Offset(name)); }

// DOS has no rename over an existing file (AH=56h refuses it with access
// denied): the old file goes first, a missing one is no failure. Between
// the two calls only `from` holds the data; a failing rename leaves it so.
// Then the directory, as after a close, goes to the disk.
uint16_t FileReplace(const char* from, const char* to)
{
    uint16_t error = FileDelete(to);
    if (error != 0 && error != DosFileNotFound)
        return error;
    SetRegisters(0x5600, Offset(from)).di = Offset(to);
    error = Dos();
    FlushWrites();
    return error;
}

// DOS keeps names in upper case and finds them in any case.
void FileNameAsStored(char*) {}

// AH=3Fh read / AH=40h write: BX handle, CX count, DS:DX buffer; AX done.
__attribute__((noinline)) static uint16_t Transfer(uint8_t function, const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    SetRegisters(uint16_t(function << 8), Offset(buffer), OpenHandle).cx = count;
    uint16_t error = Dos();
    done = error ? 0 : Registers.ax;
    return error;
}

uint16_t FileRead(uint8_t* buffer, uint16_t count, uint16_t& done) { return Transfer(0x3F, buffer, count, done); }

uint16_t FileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    return Transfer(0x40, buffer, count, done);
}

// AH=42h: move the file pointer by CX:DX (zero here) from AL's origin;
// the new position in DX:AX.
static uint16_t Seek(uint8_t origin, uint32_t& position)
{
    uint16_t error = Dos(uint16_t(0x4200 | origin), 0, OpenHandle);
    position = uint32_t(Registers.dx) << 16 | Registers.ax;
    return error;
}

// The size is where the end lies; then back to the start.
uint16_t FileSize(uint32_t& size)
{
    uint32_t start;
    if (uint16_t error = Seek(2, size))
        return error;
    return Seek(0, start);
}

// AH=3Eh: close handle BX; then what DOS and a cache keep back goes to the disk.
uint16_t FileClose()
{
    uint16_t error = Dos(0x3E00, 0, OpenHandle);
    FlushWrites();
    return error;
}

// AH=36h, DL drive (0 current): AX sectors per cluster, BX free clusters,
// CX bytes per sector. Not tested for an error, as the callers ask.
void DriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                    uint16_t& bytesPerSector)
{
    Dos(0x3600, drive);
    sectorsPerCluster = Registers.ax;
    freeClusters = Registers.bx;
    bytesPerSector = Registers.cx;
}
