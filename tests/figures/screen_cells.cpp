// Writes TESSARK.COM's text page as the PC emulator holds it when the
// program waits for a key that the given keys no longer supply: 80x25
// cells of character and attribute (4000 bytes), for scripts/screenshots.sh.
// Usage: screen_cells IMAGE CYLINDERS HEADS SECTORS KEYS OUT   (! in KEYS is Enter)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include "support/scenario.h"

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: screen_cells IMAGE CYLINDERS HEADS SECTORS KEYS OUT\n");
        return 2;
    }
    DiskSpec disk;
    disk.geometry = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    std::ifstream image(argv[1], std::ios::binary);
    Sector sector;
    for (uint32_t lba = 0; image.read(reinterpret_cast<char*>(sector.data()), 512); ++lba)
        for (uint8_t byte : sector)
            if (byte != 0) {
                disk.sectors[lba] = sector;
                break;
            }
    std::string keys = argv[5];
    for (char& key : keys)
        if (key == '!')
            key = '\r';
    Scenario scenario;
    scenario.name = "screenshot";
    scenario.keys = Keys(keys);
    scenario.disks = {disk};
    Outcome outcome = RunDosProgram(scenario);
    if (outcome.failure.find("waits for a key") == std::string::npos || outcome.cells.size() != 80 * 25) {
        std::fprintf(stderr, "screen_cells: the program did not stop at a question: %s (exit %d)\n",
                     outcome.failure.c_str(), outcome.exitCode);
        return 1;
    }
    std::ofstream out(argv[6], std::ios::binary);
    for (uint16_t cell : outcome.cells) {
        out.put(char(cell & 0xFF));
        out.put(char(cell >> 8));
    }
    return out ? 0 : 1;
}
