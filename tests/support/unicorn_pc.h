// The core of the PCs the tests emulate on unicorn (the one that runs
// TESSARK.COM, the one that boots a sector): a 16-bit x86 with its
// registers and memory, the hook that hands it each INT, and a stop for
// good with the reason. What memory is mapped and what runs is the PC's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <unicorn/unicorn.h>

class UnicornPc {
public:
    UnicornPc();   // nothing mapped yet
    ~UnicornPc();
    UnicornPc(const UnicornPc&) = delete;
    UnicornPc& operator=(const UnicornPc&) = delete;

    // A 16-bit register; setting one keeps the high half of its 32-bit
    // register, as a real-mode service would.
    uint16_t Get(int reg) const;
    void Set(int reg, uint16_t value);
    uint8_t AH() const { return uint8_t(Get(UC_X86_REG_AX) >> 8); }
    uint8_t AL() const { return uint8_t(Get(UC_X86_REG_AX)); }
    void SetCarry(bool carry);

    static uint32_t Linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }
    uint8_t Read8(uint32_t address) const;
    uint16_t Read16(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value);
    void Write16(uint32_t address, uint16_t value);
    // Unmapped memory reads as zeros.
    std::vector<uint8_t> ReadBytes(uint32_t address, size_t count) const;
    void WriteBytes(uint32_t address, const void* bytes, size_t count);

    // Every INT n (and CPU exception) the program raises goes to handler.
    using InterruptHandler = void (*)(void* data, uint32_t number);
    void HookInterrupts(InterruptHandler handler, void* data);

    // Stops the CPU for good; the first reason wins ("" for an end that is
    // no failure).
    void Stop(const std::string& reason);
    bool Stopped() const { return stopped_; }
    const std::string& StopReason() const { return reason_; }

    // For what is the PC's own: its memory map, its other hooks, the run.
    uc_engine* Engine() const { return uc_; }

protected:
    uc_engine* uc_ = nullptr;

private:
    static void OnInterrupt(uc_engine*, uint32_t number, void* data);
    InterruptHandler handler_ = nullptr;
    void* handlerData_ = nullptr;
    bool stopped_ = false;
    std::string reason_;
};
