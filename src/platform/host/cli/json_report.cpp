// The JSON documents of --list and --show-geometry. Characters from the
// disk are code page 437, turned into UTF-8 as the terminal shows them.
#include "platform/host/cli/json_report.h"

#include <nlohmann/json.hpp>
#include "layout/chs.h"
#include "layout/little_endian.h"
#include "platform/host/cli/list_records.h"
#include "platform/host/disks/geometry_json.h"
#include "platform/host/terminal/cp437.h"

namespace {
using json = nlohmann::ordered_json;

json Characters(const std::string& cp437) { return Utf8FromCp437(cp437); }

const char* BackupStateName(BackupFound::State state)
{
    switch (state) {
    case BackupFound::State::None: return "none";
    case BackupFound::State::IsADisk: return "is-a-disk";
    case BackupFound::State::NotRegular: return "not-regular";
    case BackupFound::State::Unreadable: return "unreadable";
    case BackupFound::State::Short: return "short";
    case BackupFound::State::Saved: break;
    }
    return "saved";
}

json Backup(const BackupFound& backup)
{
    bool saved = backup.state == BackupFound::State::Saved;
    return {{"path", backup.name},
            {"state", BackupStateName(backup.state)},
            {"words", BackupStateWords(backup)},
            {"hard_disk", saved ? json(backup.RecordedDisk()) : json(nullptr)},
            {"partition", saved ? json(backup.RecordedPartition()) : json(nullptr)}};
}

json Mark(RowMark mark)
{
    switch (mark) {
    case RowMark::Use: return "use";
    case RowMark::NtLoader: return "nt4.0";
    case RowMark::Fat32: return "fat32";
    case RowMark::None: break;
    }
    return nullptr;
}

// What an install would make of the partition, first reason first: a code
// for scripts and its words.
struct Verdict {
    const char* code;
    std::string words;
};

Verdict VerdictOf(const PartitionFound& p)
{
    using Read = PartitionFound::Read;
    if (p.read == Read::Empty)
        return {"empty", "empty: the install refuses it"};
    if (p.type == Fat32PartitionType)
        return {"fat32", "FAT32: the install refuses it"};
    if (p.read == Read::Failed)
        return {"unreadable", "its first sector " + p.readFailure};
    if (p.read == Read::NoSignature)
        return {"no-boot-sector", "no boot sector (no 55h AAh signature)"};
    if (p.found.newLoader)
        return {"installed", "the new boot sector is installed"};
    if (!p.ChsReachesStart())
        return {"chs-start-elsewhere", "its CHS start does not lead to it under the geometry in use: the install "
                                       "refuses it"};
    if (p.mark == RowMark::NtLoader)
        return {"nt-loader", "holds the Windows NT 4.0 loader: the install warns first"};
    if (p.mark != RowMark::Use)
        return {"not-osr2", "not a Windows 95 OSR2 boot sector (OEM name not MSWIN4.1): the install warns first"};
    if (!p.found.bpbFitsDisk)
        return {"bpb-mismatch", "ready for the install, which warns first that its BPB does not fit the disk"};
    return {"ready", "ready for the install"};
}

json BootSector(const PartitionFound& p)
{
    if (p.read != PartitionFound::Read::BootSector)
        return nullptr;
    const uint8_t* s = p.sector.data();
    std::string fileSystem = FileSystemField(s);
    bool labelled = s[EbpbSignature] == EbpbSignatureValue;
    return {{"oem_name", Characters(SectorField(s + OemNameOffset, OemNameLength))},
            {"file_system", fileSystem.empty() ? json(nullptr) : Characters(fileSystem)},
            {"volume_label", labelled ? Characters(SectorField(s + EbpbVolumeLabel, VolumeLabelLength)) : json(nullptr)},
            {"heads", LittleEndian16(s + BpbHeads)},
            {"sectors_per_track", LittleEndian16(s + BpbSectorsPerTrack)},
            {"hidden_sectors", LittleEndian32(s + BpbHiddenSectors)}};
}

json BackupOf(const PartitionFound& p)
{
    if (p.read != PartitionFound::Read::BootSector || p.backup == BackupRelation::NoBackup)
        return nullptr;
    bool ofItsFileSystem = p.backup == BackupRelation::Holds || p.backup == BackupRelation::RecordedElsewhere;
    bool recordedForIt = p.backup == BackupRelation::Holds || p.backup == BackupRelation::RecordedHereOtherFileSystem;
    return {{"belongs", p.backup == BackupRelation::Holds},
            {"of_its_file_system", ofItsFileSystem},
            {"recorded_for_it", recordedForIt}};
}

json Partition(const PartitionFound& p)
{
    bool examined = p.read == PartitionFound::Read::BootSector;
    auto finding = [&](bool value) { return examined ? json(value) : json(nullptr); };
    Verdict verdict = VerdictOf(p);
    return {{"number", p.number},
            {"boot", p.bootIndicator == ActiveBootIndicator},
            {"boot_indicator", p.bootIndicator},
            {"type", p.type},
            {"type_label", Characters(PartitionTypeLabel(p.type))},
            {"start", {{"lba", p.firstSector},
                       {"chs", {{"cylinder", ChsCylinderOf(p.cylinderByte, p.sectorByte)},
                                {"head", p.head},
                                {"sector", ChsSectorOf(p.sectorByte)}}},
                       {"chs_reaches", examined && p.chsReachable ? json(p.chsReached) : json(nullptr)},
                       {"chs_leads_to_it", finding(p.ChsReachesStart())}}},
            {"sectors", p.sectorCount},
            {"table_oem_name", Characters(p.tableOemName)},
            {"mark", Mark(p.mark)},
            {"boot_sector", BootSector(p)},
            {"unread", p.read == PartitionFound::Read::Failed        ? json(p.readFailure)
                       : p.read == PartitionFound::Read::NoSignature ? json("no 55h AAh signature")
                                                                     : json(nullptr)},
            {"new_sector_installed", finding(p.found.newLoader)},
            {"bpb_fits_disk", finding(p.found.bpbFitsDisk)},
            {"backup", BackupOf(p)},
            {"verdict", {{"code", verdict.code}, {"words", verdict.words}}}};
}

json Disk(const DiskFound& disk)
{
    json partitions = json::array();
    for (const PartitionFound& p : disk.partitions)
        partitions.push_back(Partition(p));
    return {{"hard_disk", disk.number},
            {"bios_drive", disk.drive},
            {"path", disk.path},
            {"geometry", {{"heads", disk.geometry.heads}, {"sectors_per_track", disk.geometry.sectorsPerTrack}}},
            {"conflict", disk.conflict.empty() ? json(nullptr) : json(disk.conflict)},
            {"partitions", partitions}};
}

// Paths are the user's bytes: any that are not UTF-8 come out as U+FFFD.
void Print(FILE* out, const json& document)
{
    std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    std::fputs(text.c_str(), out);
}
}  // namespace

bool PrintListJson(FILE* out, std::string& problem)
{
    BackupFound backup = FindBackup();
    std::vector<DiskFound> disks;
    if (!FindPartitions(backup, disks, problem))
        return false;
    json document{{"version", JsonDocumentVersion}, {"backup", Backup(backup)}, {"disks", json::array()}};
    for (const DiskFound& disk : disks)
        document["disks"].push_back(Disk(disk));
    Print(out, document);
    return true;
}

void PrintGeometryJson(FILE* out)
{
    Print(out, json{{"version", JsonDocumentVersion}, {"disks", HostGeometryJson()}});
}
