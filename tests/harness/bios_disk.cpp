// int 13h on the scenario's hard disks, drive 80h + n, served by the BIOS
// disk service of the tests; every call is recorded. The harness adds two
// things: a call the program has no business making fails the run, and a
// write-behind cache, which hooks int 13h, keeps written sectors until it is
// asked to write them and answers reads of them itself.
#include "harness/pc_machine.h"

#include <unistd.h>

// The cache between the service and the image files.
struct CacheStore final : SectorStore {
    explicit CacheStore(PcMachine& pc) : pc(pc) {}
    PcMachine& pc;

    void Move(DiskCall& call, size_t disk, int fd, uint8_t* bytes) override
    {
        auto cached = pc.cache_.find({disk, call.lba});
        if (call.function == 0x02 && call.Ok() && cached != pc.cache_.end()) {
            std::copy(cached->second.begin(), cached->second.end(), bytes);
        } else if (call.function == 0x03 && call.Ok() && pc.options_.writeBehindCache) {
            pc.cache_[{disk, call.lba}] = std::vector<uint8_t>(bytes, bytes + 512);
        } else {
            // A failing write that still moves data goes past the cache,
            // so what the cache held of that sector is no longer true.
            if (call.function == 0x03 && cached != pc.cache_.end())
                pc.cache_.erase(cached);
            MoveSector(call, fd, bytes);
        }
    }
};

void PcMachine::Int13()
{
    uint16_t ax = Get(UC_X86_REG_AX), cx = Get(UC_X86_REG_CX), dx = Get(UC_X86_REG_DX);
    DiskRegisters in{uint8_t(ax >> 8), uint8_t(ax), uint8_t(cx >> 8), uint8_t(cx), uint8_t(dx >> 8), uint8_t(dx)};
    uint32_t buffer = Linear(Get(UC_X86_REG_ES), Get(UC_X86_REG_BX));
    std::vector<uint8_t> bytes = in.ah == 0x03 ? ReadBytes(buffer, 512) : std::vector<uint8_t>(512);
    CacheStore cache(*this);
    DiskAnswer answer = ServeInt13(in, hardDisks_, bytes.data(), &cache);
    if (!answer.known)
        return Fail(answer.why);
    if (in.ah == 0x02 || in.ah == 0x03)
        answer.call.buffer = buffer;
    if (answer.delivered)
        WriteBytes(buffer, bytes.data(), answer.delivered);
    run_.outcome.diskCalls.push_back(answer.call);
    Set(UC_X86_REG_AX, uint16_t(answer.ah << 8 | answer.al));
    if (answer.setsCxDx) {
        Set(UC_X86_REG_CX, answer.cx);
        Set(UC_X86_REG_DX, answer.dx);
    }
    SetCarry(answer.carry);
}

// The cache's sectors go to their disks; the current directory's files, as
// they stand, are on the disk from now on.
void PcMachine::FlushCache()
{
    for (const auto& [where, bytes] : cache_)
        if (pwrite(disks_[where.first], bytes.data(), 512, off_t(where.second) * 512) != 512)
            Fail("the cache could not write sector " + std::to_string(where.second));
    cache_.clear();
    filesOnDisk_ = workspace_.Files();
}
