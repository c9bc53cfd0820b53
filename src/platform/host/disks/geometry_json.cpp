// --show-geometry's report as JSON, from the records its words come from.
#include "platform/host/disks/geometry_json.h"

#include <sys/stat.h>
#include "platform/host/disks/geometry_report.h"
#include "platform/host/images/formats.h"

namespace {
using json = nlohmann::ordered_json;

// Turns what HostGeometryReports returns into one JSON array, an object per disk in the same
// order. HostGeometryJson takes sizes and cylinder counts from the report and the rest from the
// HostDisk it points to, and passes each witness record through Witness. Enum values become fixed
// strings, beside the wording meant for people. A witness's or translation's geometry of 0 heads
// means nothing was said, and becomes null rather than a pair of zeros.
json Geometry(const HostGeometry& g)
{
    return g.heads ? json{{"heads", g.heads}, {"sectors_per_track", g.sectorsPerTrack}} : json(nullptr);
}

// An image's own header by which header it is.
const char* HeaderName(const ImageHeader* header)
{
    // The header is known by its address, not its name: a copy of one of these objects, or a null
    // pointer, ends at the general name below.
    if (header == &HeaderOfVhd)
        return "vhd-footer";
    if (header == &HeaderOfHdi)
        return "hdi-header";
    if (header == &HeaderOfHdx)
        return "hdx-header";
    if (header == &HeaderOfVdi)
        return "vdi-header";
    if (header == &HeaderOfVmdk)
        return "vmdk-descriptor";
    return "image-header";
}

const char* SourceName(const HostDisk& disk)
{
    switch (disk.sourceKind) {
    case GeometrySource::Given: return "given";
    case GeometrySource::ImageHeader: return HeaderName(disk.witnesses.image.header);
    case GeometrySource::PartitionTable: return "partition-table";
    case GeometrySource::BiosRule: break;
    }
    return "bios-rule";
}

const char* KindName(WitnessRecord::Kind kind)
{
    // NoBpb leaves the switch for the plural name: its one record stands for the lack of any BPB.
    switch (kind) {
    case WitnessRecord::Kind::Given: return "given";
    case WitnessRecord::Kind::Header: return "header";
    case WitnessRecord::Kind::Table: return "partition-table";
    case WitnessRecord::Kind::Bpb: return "bpb";
    case WitnessRecord::Kind::NoBpb: break;
    }
    return "bpbs";
}

std::string FormatName(const HostDisk& disk)
{
    // This comes before the kinds, because a disk with a QEMU channel goes by QEMU's own format
    // name.
    if (disk.channel.qemu)
        return disk.format.qemuFormat;
    switch (disk.format.kind) {
    case ImageKind::FixedVhd: return "vhd-fixed";
    case ImageKind::Hdi: return "hdi";
    case ImageKind::Hdx: return "hdx";
    case ImageKind::Raw:
    case ImageKind::ThroughQemu: break;
    }
    return "raw";
}

json Witness(const WitnessRecord& r)
{
    // With heads, says and agrees have values and silence is null; with 0 heads it is the other
    // way round, so a null agrees is not a false one.
    json w{{"witness", r.name}, {"kind", KindName(r.kind)}, {"says", Geometry(r.says)},
           {"silence", r.says.heads ? json(nullptr) : json(r.silence)},
           {"agrees", r.says.heads ? json(r.agrees) : json(nullptr)}};
    if (r.kind == WitnessRecord::Kind::Header) {
        w["cylinders"] = r.says.heads ? json(r.cylinders) : json(nullptr);
        // The array is there, empty, for an untranslated header too. A geometry that two
        // translations share is one entry: bits 1 | 2 = 3 make lba_assisted and large true, none
        // false.
        w["translations"] = json::array();
        for (const TranslatedGeometry& t : r.translated)
            w["translations"].push_back({{"geometry", Geometry(t.geometry)},
                                         {"lba_assisted", (t.translations & TranslationLba) != 0},
                                         {"large", (t.translations & TranslationLarge) != 0},
                                         {"none", (t.translations & TranslationNone) != 0},
                                         {"words", TranslationNames(t.translations)}});
    }
    if (r.kind == WitnessRecord::Kind::Bpb) {
        w["partition"] = r.partition;
        w["sector"] = r.sector;
    }
    return w;
}
}  // namespace

json HostGeometryJson()
{
    json disks = json::array();
    std::vector<GeometryReport> reports = HostGeometryReports();
    for (size_t n = 0; n < reports.size(); ++n) {
        const GeometryReport& report = reports[n];
        const HostDisk& disk = *report.disk;
        json witnesses = json::array();
        for (const WitnessRecord& r : report.witnesses)
            witnesses.push_back(Witness(r));
        // The braces make an object only while each element is a pair starting with a string; one
        // of another shape would turn the whole into an array. The BIOS drive comes out as a plain
        // number, 128 for the first disk, 129 for the second.
        disks.push_back({
            {"hard_disk", n},
            {"bios_drive", 0x80 + n},
            {"path", disk.path},
            {"bytes", disk.bytes},
            {"sectors", report.sectors},
            {"format", FormatName(disk)},
            {"block_device", S_ISBLK(disk.identity.st_mode)},
            {"through_qemu_nbd", disk.channel.qemu != nullptr},
            {"data_offset", disk.format.dataOffset},
            {"geometry", {{"cylinders", report.cylinders},
                          {"heads", disk.geometry.heads},
                          {"sectors_per_track", disk.geometry.sectorsPerTrack},
                          {"past_cylinder_1024", report.pastCylinder1024}}},
            {"source", {{"kind", SourceName(disk)},
                        {"translated", FromImageHeader(disk.sourceKind) && !disk.witnesses.headerTranslated.empty()},
                        {"words", disk.source}}},
            {"conflict", disk.conflict.empty() ? json(nullptr) : json(disk.conflict)},
            {"witnesses", witnesses},
        });
    }
    return disks;
}
