// The emulated PC inside the harness: memory, registers and the run loop
// (pc_machine.cpp); the BIOS and DOS services, one file per interrupt
// family (bios_video.cpp, bios_disk.cpp, bios_keyboard.cpp, dos_services.cpp).
//
// Memory map (linear):
//   00000-003FF  interrupt vectors, all pointing at IRET stubs in the ROM
//                (22h: the parent's return stub)
//   00400-004FF  BIOS data area: keyboard ring 041E-043D, head 041A, tail 041C,
//                ring start and end words 0480, 0482,
//                break flag 0471 bit 7
//   00700-       DOS's segment (DS and ES in the int 24h handler)
//   09000-097FF  the parent's stack, which DOS switches to when the program ends
//   10000-1FFFF  the program's segment (PSP 10000, the .COM at 10100)
//   20000-2FFFF  not mapped: a 32-bit offset past the segment faults here
//   B0000, B8000 text pages (mode 7, modes 0-3)
//   F0000-FFFFF  ROM: IRET stubs, the harness's return stubs
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "harness/dos_machine.h"
#include "support/bios_disk_service.h"
#include "support/unicorn_pc.h"
#include "platform/host/terminal/text_screen.h"

constexpr uint16_t PspSegment = 0x1000;
constexpr uint16_t MemoryTopSegment = 0x9FC0;
constexpr uint16_t RomSegment = 0xF000;
constexpr uint16_t DefaultVectorStubs = 0xE000;   // F000:E000+n: IRET for vector n
constexpr uint16_t CriticalReturnStub = 0xF000;   // INT FEh: the int 24h handler returned
constexpr uint16_t CtrlCReturnStub = 0xF002;      // INT FDh: the int 23h handler returned
constexpr uint16_t ParentReturnStub = 0xF004;     // INT FCh: the parent has control again
constexpr uint16_t DeviceHeader = 0xF100;         // BP:SI for int 24h
constexpr uint8_t CriticalReturnVector = 0xFE, CtrlCReturnVector = 0xFD, ParentReturnVector = 0xFC;
constexpr uint16_t DosSegment = 0x0070;
constexpr uint16_t ParentStackSegment = 0x0900, ParentStackTop = 0x0800;
constexpr uint32_t BiosData = 0x400;
constexpr uint16_t KeyboardHead = 0x1A, KeyboardTail = 0x1C, RingStart = 0x1E, RingEnd = 0x3E;
constexpr uint16_t BreakFlag = 0x71, RingStartWord = 0x80, RingEndWord = 0x82;

class PcMachine : public UnicornPc {
public:
    PcMachine(const Scenario& scenario, const Workspace& workspace, const MachineOptions& options);
    ~PcMachine();
    MachineRun Run(const std::vector<uint8_t>& program);

    // ---- registers and memory: UnicornPc's ---------------------------------
    std::string Where() const;   // "CS:IP" of the program, for messages

    // Ends the run as a failure of the harness's expectations; the first wins.
    void Fail(const std::string& why);
    // DOS ends the program (int 21h AH=4Ch with its exit code, or an Abort
    // without one): its file closed, 22h-24h restored from the PSP, then on
    // to the terminate address (int 22h), on the parent's stack.
    void Terminate(std::optional<uint8_t> code);
    void ParentResumed();   // the terminate address reached the parent: the run ends
    bool Finished() const { return Stopped(); }
    bool Terminated() const { return terminated_; }

    // Runs the interrupt handler of `vector` as if the hardware called it
    // now, returning to the program where it stands.
    void Interrupt(uint8_t vector);
    // The vector as it stands, and whether the program has replaced it.
    uint32_t Vector(uint8_t vector) const { return uint32_t(Read16(vector * 4 + 2)) << 16 | Read16(vector * 4); }
    bool VectorTakenOver(uint8_t vector) const { return Vector(vector) != initialVectors_[vector]; }
    void RequestInterrupt(uint8_t vector);   // from a memory hook: before the instruction it ran in

    // ---- the services -------------------------------------------------------
    void Int10();
    void Int13();
    void Int16();
    void Int21();
    void Int2F();
    void CriticalHandlerReturned();
    void KeyboardPolled();        // the program read the tail word
    void CheckTextKeys();         // a key that waits for a text arrives once it shows

    // The text page, mirrored into a TextScreen to log its pages.
    uint32_t TextPage() const { return videoMode_ == 7 ? 0xB0000 : 0xB8000; }
    void LoadScreen();
    void StoreScreen();

    const Scenario& scenario_;
    const Workspace& workspace_;
    const MachineOptions& options_;
    MachineRun run_;
    uint8_t videoMode_;
    TextScreen screen_;
    size_t nextKey_ = 0;
    std::vector<int> disks_;
    BiosDisks hardDisks_;            // their geometries and faults

    // DOS's one open file (host_files keeps it) and its notional position.
    bool fileOpen_ = false, fileWritable_ = false;
    uint32_t filePosition_ = 0, hostPosition_ = 0;
    StagedFiles files_;              // the scenario's file faults
    bool ctrlCReported_ = false;

    // A DOS call waiting for its int 24h handler's answer, what DOS allowed
    // it to answer, and where SP must stand when the handler returns.
    struct Snapshot {
        std::array<uint16_t, 13> registers;
    };
    Snapshot pendingCall_{};
    uint8_t pendingAllowed_ = 0;
    uint16_t pendingSp_ = 0;
    int retries_ = 0;   // Retry answers in a row
    Snapshot Save() const;
    void Restore(const Snapshot& snapshot);

    // The write-behind disk cache (MachineOptions::writeBehindCache): the
    // sectors written and not yet on the disk, by disk and LBA; and the
    // current directory's files as they stood at its last flush.
    std::map<std::pair<size_t, uint32_t>, std::vector<uint8_t>> cache_;
    std::map<std::string, std::vector<uint8_t>> filesOnDisk_;
    void FlushCache();

private:
    void SetUp(const std::vector<uint8_t>& program);
    void ProcessorHook(uint64_t address);
    void StopInHook();

    std::array<uint32_t, 256> initialVectors_{};
    bool terminated_ = false;
    std::optional<uint8_t> exitCode_;   // of the ending DOS takes
    int pendingInterrupt_ = -1;
    std::optional<std::pair<uint16_t, uint16_t>> stoppedAt_;   // CS, IP
    bool lastWasPushf_ = false;

    friend struct Hooks;
};

// Keys from the scenario into the keyboard ring.
void DeliverNextKeys(PcMachine& pc, bool fromHook);
// What of a Ctrl-Break is left for DOS after the program: "" for nothing.
std::string BreakLeftForDos(const PcMachine& pc);
