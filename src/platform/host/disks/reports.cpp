// What the host says of its disks outside the dialogue: --show-geometry's
// report, and at the end of a run the hint on a disk asked for and not
// named, or on a write that failed.
#include "platform/host/disks/disks.h"

#include "platform/host/disks/disk.h"
#include "platform/host/disks/disks_state.h"
#include "platform/host/disks/geometry_report.h"

namespace {
const HostDisksState& State() { return HostDisks(); }

// " (a fixed VHD: its footer follows)": behind the size, where the disk's
// sectors are in its file.
std::string WhereTheSectorsAre(const HostDisk& disk)
{
    std::string behind = " image: behind its header of " + std::to_string(disk.format.dataOffset) + " bytes)";
    switch (disk.format.kind) {
    case ImageKind::FixedVhd: return " (a fixed VHD: its footer follows)";
    case ImageKind::Hdi: return " (an HDI" + behind;
    case ImageKind::Hdx: return " (an HDX" + behind;
    case ImageKind::ThroughQemu:
        if (disk.channel.qemu)
            return " (" + disk.format.formatName + ", read through qemu-nbd)";
        break;
    case ImageKind::Raw: break;
    }
    return "";
}
}  // namespace

std::vector<GeometryReport> HostGeometryReports()
{
    std::vector<GeometryReport> reports;
    for (const HostDisk& disk : State().disks) {
        GeometryReport report;
        report.disk = &disk;
        report.sectors = disk.bytes / 512;
        report.cylinders = report.sectors / (uint64_t(disk.geometry.heads) * disk.geometry.sectorsPerTrack);
        report.pastCylinder1024 = report.cylinders > 1024;
        report.witnesses = WitnessRecords(disk.witnesses, ReadBpbWitnesses(disk.channel, disk.firstSector, report.sectors),
                                          disk.geometry);
        reports.push_back(report);
    }
    return reports;
}

void ShowHostDisks(FILE* out)
{
    if (State().disks.empty())
        std::fprintf(out, "No hard disk is named: give disk images or block devices with --disk PATH.\n");
    std::vector<GeometryReport> reports = HostGeometryReports();
    for (size_t n = 0; n < reports.size(); ++n) {
        const GeometryReport& report = reports[n];
        const HostDisk& disk = *report.disk;
        const HostGeometry& g = disk.geometry;
        std::fprintf(out, "hard disk %zu (BIOS drive %02zXh): %s\n", n, 0x80 + n, disk.path.c_str());
        std::fprintf(out, "  size:     %llu bytes, %llu sectors%s\n", (unsigned long long)disk.bytes,
                     (unsigned long long)report.sectors, WhereTheSectorsAre(disk).c_str());
        std::fprintf(out, "  geometry: %llu cylinders, %d heads, %d sectors per track%s\n",
                     (unsigned long long)report.cylinders, g.heads, g.sectorsPerTrack,
                     report.pastCylinder1024 ? " (CHS reaches the first 1024 cylinders)" : "");
        std::fprintf(out, "  found:    %s\n", disk.source.c_str());
        if (!disk.conflict.empty())
            std::fprintf(out, "  conflict: %s\n", disk.conflict.c_str());
        ShowGeometryWitnesses(out, report.witnesses);
    }
}

bool ShowHostDiskHint(FILE* out)
{
    if (!State().writeFailure.empty())
        std::fprintf(out, "tessark: %s\n", State().writeFailure.c_str());
    if (State().missingDisk < 0)
        return !State().writeFailure.empty();
    if (State().disks.empty())
        std::fprintf(out, "tessark: no hard disk is named: give a disk image or block device with "
                          "--disk PATH (see tessark --help)\n");
    else
        std::fprintf(out, "tessark: hard disk %d is not named: --disk PATH names hard disks 0, 1, ... "
                          "in order, and only %zu %s named\n",
                     State().missingDisk, State().disks.size(), State().disks.size() == 1 ? "disk is" : "disks are");
    return true;
}
