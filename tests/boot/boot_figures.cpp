// Prints, for each boot case, the int 13h calls the installed loader makes
// on the emulated PC: root directory sectors read by each search (each
// search starts again at the root's first sector) and file sectors loaded.
#include <stdio.h>

#include <exception>
#include <string>

#include "boot/boot_images.h"
#include "boot/emulated_pc.h"
#include "support/processes.h"

int main()
{
    printf("%-30s %6s  %-16s %5s  %s\n", "case", "int13h", "root per search", "file", "end");
    int failures = 0;
    for (const BootCase& bootCase : BootCases()) {
        try {
            ScratchDirectory directory(std::string("figures-") + bootCase.name);
            BootImage image = BuildBootImage(bootCase, directory.path());
            EmulatedBoot boot = BootEmulated(image.installedSector, image.path, image.geometry);
            std::string searches;
            unsigned inSearch = 0, fileReads = 0;
            for (const DiskCall& call : boot.diskCalls) {
                bool root = call.buffer == 0x700 && call.lba >= image.rootStart && call.lba < image.firstDataSector;
                if (root && call.lba == image.rootStart && inSearch) {
                    searches += std::to_string(inSearch) + "+";
                    inSearch = 0;
                }
                root ? ++inSearch : ++fileReads;
            }
            searches += std::to_string(inSearch);
            printf("%-30s %6zu  %-16s %5u  %s\n", bootCase.name, boot.diskCalls.size(), searches.c_str(),
                   fileReads, Describe(boot.end));
        } catch (const std::exception& e) {
            printf("%-30s failed: %s\n", bootCase.name, e.what());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
