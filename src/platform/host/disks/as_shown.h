// The disk as the dialogue showed it: the master boot record as first read
// for the partition table, and each sector as last read (for the chosen
// partition, the read its report and backup come from). The one write
// goes ahead only while both are still what is on the disk.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include "platform/host/disks/sector_channel.h"

struct SectorsShown {
    bool tableRead = false;
    std::array<uint8_t, 512> table{};
    std::map<uint64_t, std::array<uint8_t, 512>> lastRead;   // by LBA
};

// Whether the backup (BOOTSEC.ORI here, or the --backup path) starts with
// that sector: one saved in this run, or one that happens to be the same;
// never through a link.
bool BackupHolds(const uint8_t* sector);

// A read the dialogue made, of sector `lba`.
void NoteSectorRead(SectorsShown& shown, uint64_t lba, const uint8_t* sector);

// Sector 0 read again through the channel: false, with the refusal, when it is not
// the table that was shown.
bool TableAsShown(const SectorsShown& shown, const SectorChannel& channel, const std::string& path, std::string& problem);

// Sector `lba` read again through the channel: false, with the refusal, when it is
// not what its last read gave. A sector never read has nothing to differ
// from.
bool BootSectorAsRead(const SectorsShown& shown, const SectorChannel& channel, uint64_t lba, const std::string& path,
                      std::string& problem);
