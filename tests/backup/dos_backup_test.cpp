// TESSARK.COM in the PC emulator with the power failing before each BIOS
// disk call and each DOS call of an install over an earlier backup. DOS has
// no rename over a file, so between its delete and its rename the complete
// new backup waits alone in BOOTSEC.$$$; at every other moment BOOTSEC.ORI
// is the earlier backup or the complete new one, and the disk holds its
// old sector or exactly the new one, never before its backup is in place.
#include <gtest/gtest.h>
#include "harness/dos_machine.h"
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const std::vector<uint8_t> Earlier = BackupFile(Disk.Osr2BootSector(), 3, 2);
const std::vector<uint8_t> Saved = BackupFile(Disk.Osr2BootSector(), 0, 0);

TEST(DosBackup, APowerFailureLeavesOneCompleteBackup)
{
    Scenario scenario;
    scenario.keys = Keys("c\ryyy");
    scenario.disks = {Disk.Make()};
    scenario.files["BOOTSEC.ORI"] = Earlier;
    MachineRun whole = RunComProgram(TESSARK_COM, scenario);
    ASSERT_EQ(whole.outcome.failure, "");
    ASSERT_EQ(whole.outcome.exitCode, 0);

    std::map<uint32_t, Sector> installed = scenario.disks[0].sectors;
    installed[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    int earlier = 0, saved = 0, onlyTemporary = 0, newSectors = 0;
    for (size_t n = 0; n < whole.services.size(); ++n) {
        uint8_t vector = whole.services[n].vector;
        if (vector != 0x13 && vector != 0x21)
            continue;
        SCOPED_TRACE("powered off before call " + std::to_string(n) + ": int " + std::to_string(vector) +
                     "h AH=" + std::to_string(whole.services[n].function));
        MachineOptions options;
        options.powerOffAtService = n;
        Outcome outcome = RunComProgram(TESSARK_COM, scenario, options).outcome;
        ASSERT_EQ(outcome.failure, "powered off before service call " + std::to_string(n));

        std::map<std::string, std::vector<uint8_t>> files = outcome.filesAfter;
        bool hasBackup = files.count("BOOTSEC.ORI") > 0;
        std::vector<uint8_t> backup = hasBackup ? files.at("BOOTSEC.ORI") : std::vector<uint8_t>{};
        files.erase("BOOTSEC.ORI");
        bool hasTemporary = files.count("BOOTSEC.$$$") > 0;
        std::vector<uint8_t> temporary = hasTemporary ? files.at("BOOTSEC.$$$") : std::vector<uint8_t>{};
        files.erase("BOOTSEC.$$$");
        EXPECT_TRUE(files.empty()) << "other files were written";

        if (hasBackup) {
            EXPECT_TRUE(backup == Earlier || backup == Saved);
        } else {
            EXPECT_EQ(temporary, Saved) << "neither BOOTSEC.ORI nor a complete BOOTSEC.$$$";
        }
        bool unchanged = outcome.disksAfter.at(0) == scenario.disks[0].sectors;
        EXPECT_TRUE(unchanged || outcome.disksAfter.at(0) == installed);
        if (!unchanged) {
            EXPECT_EQ(backup, Saved) << "the sector was written before its backup was in place";
        }
        earlier += hasBackup && backup == Earlier;
        saved += hasBackup && backup == Saved;
        onlyTemporary += !hasBackup;
        newSectors += !unchanged;
    }
    // The power failed on both sides of the delete, the rename and the
    // disk's write; only the moment between the delete and the rename
    // finds BOOTSEC.ORI gone.
    EXPECT_GT(earlier, 0);
    EXPECT_GT(saved, 0);
    EXPECT_EQ(onlyTemporary, 1);
    EXPECT_GT(newSectors, 0);
}
}  // namespace
