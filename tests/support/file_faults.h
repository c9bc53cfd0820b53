// Faults of the file services, described once and staged the same way by
// both stand-ins of DOS: the scripted PC and the emulator's int 21h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What DOS lets a critical error handler answer (int 24h, AH bits 3-5).
constexpr uint8_t AllowFail = 0x08, AllowRetry = 0x10, AllowIgnore = 0x20;
constexpr uint8_t AllowAll = AllowFail | AllowRetry | AllowIgnore;
// The DOS errors that stand for critical error codes 00h-0Fh: 150 + the code.
constexpr uint16_t FirstCriticalError = 150, LastCriticalError = 150 + 0x0F;

struct FileFaults {
    uint16_t createError = 0;              // FileCreateNew fails with this DOS error
    std::optional<uint32_t> spaceLeft;     // disk full: writes stop short after this many bytes
    // "read", "write", "size", "close", "open", "delete", "rename" (after the delete)
    std::map<std::string, uint16_t> callErrors;
    std::optional<std::array<uint16_t, 3>> freeSpace;   // AX, BX, CX of int 21h 36h
    // For the critical errors among those: the answers DOS allows. Without
    // Fail only TESSARK.COM's own int 24h handler can meet one.
    uint8_t criticalAllowed = AllowAll;
};

// The faults of one run, and the bytes its writes have stored so far.
class StagedFiles {
public:
    StagedFiles() = default;
    explicit StagedFiles(const FileFaults& faults) : faults_(&faults) {}

    // The DOS error a call of that name ends with before anything happens, or 0.
    uint16_t Error(const char* call) const
    {
        if (!faults_)
            return 0;
        auto found = faults_->callErrors.find(call);
        return found == faults_->callErrors.end() ? 0 : found->second;
    }
    uint16_t CreateError() const { return faults_ ? faults_->createError : 0; }
    uint8_t CriticalAllowed() const { return faults_ ? faults_->criticalAllowed : AllowAll; }
    // How many of `count` bytes a write may store: DOS stores what fits and
    // reports the count without an error. Stored counts what it did store.
    uint16_t Room(uint16_t count) const
    {
        if (!faults_ || !faults_->spaceLeft || written_ + count <= *faults_->spaceLeft)
            return count;
        return uint16_t(*faults_->spaceLeft > written_ ? *faults_->spaceLeft - written_ : 0);
    }
    void Stored(uint16_t count) { written_ += count; }
    // What int 21h AH=36h answers in AX, BX and CX instead of the host's, or nullptr.
    const std::array<uint16_t, 3>* FreeSpace() const
    {
        return faults_ && faults_->freeSpace ? &*faults_->freeSpace : nullptr;
    }

private:
    const FileFaults* faults_ = nullptr;
    uint64_t written_ = 0;
};
