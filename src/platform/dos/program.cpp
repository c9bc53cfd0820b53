// The program's life on DOS: the vectors it takes over, the command tail
// split into arguments, standard output, and the one way out.
#include "platform/platform.h"
#include "platform/dos/register_frame.h"
#include "platform/dos/startup.h"


struct Vector {
    uint8_t number;
    void (*handler)();
};
static const Vector Vectors[] = {
    {0x1B, BreakHandler},           // Ctrl-Break, from the BIOS
    {0x23, CtrlCHandler},           // Ctrl-C, from DOS
    {0x24, CriticalErrorHandler},   // critical errors, from DOS
};
constexpr uint8_t VectorCount = sizeof Vectors / sizeof Vectors[0];
static uint32_t SavedVectors[VectorCount];   // segment high, offset low

// PSP:000Ah (PspTerminate) is where DOS goes once it has ended the program,
// after copying it into int 22h; DOS left the parent's address there.
uint32_t SavedTerminate;

// The command tail from PSP:0080h: a length byte, the text, a CR.
static uint8_t CommandTail[127];
static uint8_t CommandTailLength;

static RegisterFrame& Dos() { return Interrupt(0x21); }

// int 21h AH=25h: vector `number` := segment:offset (DS:DX).
static void SetVector(uint8_t number, uint32_t address)
{
    SetRegisters(uint16_t(0x2500 | number), uint16_t(address)).ds = uint16_t(address >> 16);
    Dos();
}

static uint32_t OwnAddress(void (*code)())
{
    return uint32_t(OwnSegment()) << 16 | uint16_t(reinterpret_cast<uintptr_t>(code));
}

// int 21h AH=35h: vector AL in ES:BX, kept; then our handler in its place.
// And the terminate address: an ending that DOS takes by itself (an Abort)
// skips DosExit and comes to TerminateHandler, which puts the vectors back.
static void TakeOverVectors()
{
    for (uint8_t i = 0; i < VectorCount; ++i) {
        SetRegisters(uint16_t(0x3500 | Vectors[i].number));
        RegisterFrame& vector = Dos();
        SavedVectors[i] = uint32_t(vector.es) << 16 | vector.bx;
        SetVector(Vectors[i].number, OwnAddress(Vectors[i].handler));
    }
    SavedTerminate = PspTerminate;
    PspTerminate = OwnAddress(TerminateHandler);
}

// The vectors as the program found them, and int 22h as DOS sets it when it
// ends a program, which after an Abort is TerminateHandler.
void RestoreVectors()
{
    for (uint8_t i = 0; i < VectorCount; ++i)
        SetVector(Vectors[i].number, SavedVectors[i]);
    SetVector(0x22, SavedTerminate);
}

extern "C" const uint8_t Psp[256];   // the linker script puts it at offset 0

static void SaveCommandTail()
{
    const uint8_t* psp = Psp;
    uint8_t length = psp[0x80];
    if (length > sizeof CommandTail)
        length = sizeof CommandTail;
    for (uint8_t i = 0; i < length && psp[0x81 + i] != '\r'; ++i)
        CommandTail[CommandTailLength++] = psp[0x81 + i];
}

// Called from startup.S once the stack and .bss are ready.
void DosMain()
{
    SaveCommandTail();
    TakeOverVectors();
    RunProgram();
}

static bool Separator(uint8_t character) { return character == ' ' || character == '\t'; }

// Finds argument n: its start in the tail, and returns its length (0: none).
static uint8_t FindArgument(uint8_t n, uint8_t& start)
{
    uint8_t i = 0;
    for (;;) {
        while (i < CommandTailLength && Separator(CommandTail[i]))
            ++i;
        if (i == CommandTailLength)
            return 0;
        start = i;
        while (i < CommandTailLength && !Separator(CommandTail[i]))
            ++i;
        if (n-- == 0)
            return uint8_t(i - start);
    }
}

uint8_t ArgumentCount()
{
    uint8_t count = 0, start;
    while (FindArgument(count, start) != 0)
        ++count;
    return count;
}

uint8_t ArgumentText(uint8_t n, char* text)
{
    uint8_t start = 0, length = FindArgument(n, start);
    for (uint8_t i = 0; i < length; ++i)
        text[i] = char(CommandTail[start + i]);
    return length;
}

// int 21h AH=40h on handle 1.
void StandardOutputWrite(const char* text, uint8_t length)
{
    SetRegisters(0x4000, Offset(text), 1).cx = length;
    Dos();
}

uint16_t CodeSegment() { return OwnSegment(); }

// Every way out, the int 23h and int 24h handlers' included: the vectors
// and the parent's terminate address back, then int 21h AH=4Ch with the
// exit code in AL.
void DosExit(uint8_t code)
{
    RestoreVectors();
    PspTerminate = SavedTerminate;
    SetRegisters(uint16_t(0x4C00 | code));
    Dos();
    __builtin_unreachable();
}

// The same function under the name the core calls.
void ProgramExit(uint8_t code) __attribute__((alias("DosExit")));

RegisterFrame Registers;

RegisterFrame& SetRegisters(uint16_t ax, uint16_t dx, uint16_t bx)
{
    InitRegisters(Registers);
    Registers.ax = ax;
    Registers.dx = dx;
    Registers.bx = bx;
    return Registers;
}

RegisterFrame& Interrupt(uint8_t vector)
{
    IntCall(vector, &Registers, &Registers);
    return Registers;
}

void InitRegisters(RegisterFrame& frame)
{
    frame = RegisterFrame{};
    frame.ds = frame.es = OwnSegment();
    frame.flags = FLAG_INTERRUPT | FLAG_CARRY;
}
