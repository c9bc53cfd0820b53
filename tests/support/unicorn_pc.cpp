// The core of the emulated PCs: unicorn's engine behind registers, memory,
// the interrupt hook and the stop.
#include "support/unicorn_pc.h"

#include <stdexcept>

UnicornPc::UnicornPc()
{
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK)
        throw std::runtime_error("unicorn cannot emulate 16-bit x86");
}

UnicornPc::~UnicornPc() { uc_close(uc_); }

uint16_t UnicornPc::Get(int reg) const
{
    uint64_t value = 0;
    uc_reg_read(uc_, reg, &value);
    return uint16_t(value);
}

void UnicornPc::Set(int reg, uint16_t value)
{
    uint64_t wide = value;
    uc_reg_write(uc_, reg, &wide);
}

void UnicornPc::SetCarry(bool carry)
{
    uint32_t flags = 0;
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
    flags = carry ? flags | 1 : flags & ~1u;
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
}

uint8_t UnicornPc::Read8(uint32_t address) const
{
    uint8_t value = 0;
    uc_mem_read(uc_, address, &value, 1);
    return value;
}

uint16_t UnicornPc::Read16(uint32_t address) const { return uint16_t(Read8(address) | Read8(address + 1) << 8); }
void UnicornPc::Write8(uint32_t address, uint8_t value) { uc_mem_write(uc_, address, &value, 1); }
void UnicornPc::Write16(uint32_t address, uint16_t value)
{
    Write8(address, uint8_t(value));
    Write8(address + 1, uint8_t(value >> 8));
}

std::vector<uint8_t> UnicornPc::ReadBytes(uint32_t address, size_t count) const
{
    std::vector<uint8_t> bytes(count);
    if (count && uc_mem_read(uc_, address, bytes.data(), count) != UC_ERR_OK)
        bytes.assign(count, 0);
    return bytes;
}

void UnicornPc::WriteBytes(uint32_t address, const void* bytes, size_t count)
{
    if (count)
        uc_mem_write(uc_, address, bytes, count);
}

void UnicornPc::OnInterrupt(uc_engine*, uint32_t number, void* data)
{
    UnicornPc& pc = *static_cast<UnicornPc*>(data);
    pc.handler_(pc.handlerData_, number);
}

void UnicornPc::HookInterrupts(InterruptHandler handler, void* data)
{
    handler_ = handler;
    handlerData_ = data;
    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0);
}

void UnicornPc::Stop(const std::string& reason)
{
    if (stopped_)
        return;
    stopped_ = true;
    reason_ = reason;
    uc_emu_stop(uc_);
}
