// The calls tessark makes on a disk whose flush fails, made under the
// fault shim, each with what it gave: the shim's own check. Sector 63 of
// the file named is written with 'N's, flushed twice, read back buffered
// and read with O_DIRECT over the 4096 bytes around it.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string Outcome(long result)
{
    return result >= 0 ? std::to_string(result) : std::string(std::strerror(errno));
}

// What a sector holds: all one letter, or "mixed".
std::string Letters(const char* sector)
{
    for (int i = 1; i < 512; ++i)
        if (sector[i] != sector[0])
            return "mixed";
    return std::string(1, sector[0]);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    constexpr off_t At = 63 * 512, Aligned = At / 4096 * 4096;
    char sector[512];
    std::memset(sector, 'N', sizeof sector);
    int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    std::printf("write: %s\n", Outcome(pwrite(fd, sector, 512, At)).c_str());
    std::printf("flush: %s\n", Outcome(fsync(fd)).c_str());
    std::printf("flush again: %s\n", Outcome(fsync(fd)).c_str());
    std::memset(sector, 0, sizeof sector);
    long got = pread(fd, sector, 512, At);
    std::printf("buffered read: %s %s\n", Outcome(got).c_str(), got == 512 ? Letters(sector).c_str() : "");
    int direct = open(argv[1], O_RDONLY | O_DIRECT | O_CLOEXEC);
    std::printf("direct open: %s\n", direct < 0 ? std::strerror(errno) : "done");
    if (direct >= 0) {
        void* span = std::aligned_alloc(4096, 4096);
        got = pread(direct, span, 4096, Aligned);
        std::printf("direct read: %s %s\n", Outcome(got).c_str(),
                    got == 4096 ? Letters(static_cast<char*>(span) + (At - Aligned)).c_str() : "");
        std::free(span);
        close(direct);
    }
    close(fd);
    return 0;
}
