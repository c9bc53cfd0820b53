// The backup tests' shared cases.
#include "backup/backup_cases.h"
#include <cstdio>
#include <gtest/gtest.h>

const Osr2Disk& BackupDisk()
{
    static const Osr2Disk disk;
    return disk;
}

const std::vector<uint8_t>& EarlierBackup()
{
    static const std::vector<uint8_t> earlier = BackupFile(BackupDisk().Osr2BootSector(), 3, 2);
    return earlier;
}

Scenario InstallOverEarlierBackup()
{
    Scenario scenario;
    scenario.keys = Keys("c\ryyy");
    scenario.disks = {BackupDisk().Make()};
    scenario.files["BOOTSEC.ORI"] = EarlierBackup();
    return scenario;
}

void ExpectRuntimeError(const Outcome& outcome, int number)
{
    EXPECT_EQ(outcome.exitCode, number);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", number);
    ASSERT_EQ(outcome.standardOutput.size(), 33u) << outcome.standardOutput;
    EXPECT_EQ(outcome.standardOutput.substr(0, 21), prefix);
    EXPECT_EQ(outcome.standardOutput[25], ':');
    EXPECT_EQ(outcome.standardOutput.substr(30), ".\r\n");
    for (const char* closing : {"successfully", "aborted", "Aborted", "All done"})
        EXPECT_EQ(outcome.screen.find(closing), std::string::npos) << closing;
}
