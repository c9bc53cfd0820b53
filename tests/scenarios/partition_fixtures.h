// Disks for the partition table and choice scenarios: four entries given
// by their CHS start (the LBA start beside it), partition boot sectors with
// a chosen OEM name, and the screen pieces every such run shows.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "support/disk_image.h"
#include "support/scenario_table.h"

namespace partitions {

struct Partition {
    uint8_t boot = 0;
    uint8_t type = 0;
    ChsBytes start{0, 0, 0};
    std::optional<Sector> firstSector;   // written where start points, when it lies on the disk
};

// A partition boot sector: jump, OEM name (raw bytes, 8 of them), the
// file-system type, `text` at 180h (where a loader keeps its messages) and
// the signature. Of the letters of NTLDR only the N of "MSWIN" and the T of
// "FAT16" come before 180h, so the text decides whether L, D and R follow.
inline Sector PartitionSector(const std::string& oemName, const std::string& text = "")
{
    Sector sector = BootSector(oemName, "FAT16   ");
    std::memcpy(&sector[0x180], text.data(), text.size());
    return sector;
}

inline Partition Empty() { return {}; }
inline Partition Dos(uint8_t boot = 0x80) { return {boot, 0x06, Chs(0, 1, 1), PartitionSector("MSDOS5.0")}; }
inline Partition Osr2(int cylinder, uint8_t type = 0x06, const std::string& text = "")
{
    return {0x00, type, Chs(cylinder, 0, 1), PartitionSector("MSWIN4.1", text)};
}

constexpr int Cylinders = 1024, Heads = 16, SectorsPerTrack = 63;

inline DiskSpec PartitionedDisk(const std::array<Partition, 4>& partitions)
{
    DiskSpec disk;
    disk.geometry = {Cylinders, Heads, SectorsPerTrack};
    std::vector<PartitionEntry> entries;
    for (const Partition& p : partitions) {
        entries.push_back({p.boot, p.type, p.start, {}, 0, 0});
        if (p.start.Sector() < 1 || p.start.head >= Heads)
            continue;
        // The LBA start a partitioning tool writes beside the CHS start.
        uint32_t lba = disk.geometry.Lba(p.start.Cylinder(), p.start.head, p.start.Sector());
        entries.back().firstSector = lba;
        if (p.firstSector)
            disk.sectors[lba] = *p.firstSector;
    }
    disk.sectors[0] = MasterBootRecord(entries);
    return disk;
}

// The table's frame around four rows, as it follows the title box.
inline std::string TablePage(const std::string& rows, bool hint = true, int hardDisk = 0)
{
    return TitleBox() + "\n   Partition table of hard disk [ " + std::to_string(hardDisk) + " ]" +
           (hint ? "  (use -HD:n to select other)" : "") + "\n" +
           "   ┌───────────┬──────┬────────┬──────┬──────┬────────┬──────────┐\n"
           "   │ Partition │ Boot │ System │ Head │ Cyl. │ Sector │  OEM-Id  │\n"
           "   ├───────────┼──────┼────────┼──────┼──────┼────────┼──────────┤\n" +
           rows +
           "   └───────────┴──────┴────────┴──────┴──────┴────────┴──────────┘\n\n";
}

// The row of partition n on the final screen (the table starts on row 8).
inline int TableRow(int partition) { return 8 + partition; }

// An install run that goes past the instruction page and then takes keys.
inline Scenario Install(std::string name, std::vector<DiskSpec> disks, std::vector<KeyEvent> keys,
                        unsigned runs = AllRuns)
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.disks = std::move(disks);
    scenario.keys = {Key('c')};
    scenario.keys.insert(scenario.keys.end(), keys.begin(), keys.end());
    scenario.runs = runs;
    return scenario;
}

inline const char NoChanges[] = "No changes were made. Aborted.";

}  // namespace partitions
