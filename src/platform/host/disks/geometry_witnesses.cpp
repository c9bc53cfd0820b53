// The witnesses of a disk's geometry, and what is said when they disagree.
#include "platform/host/disks/geometry_witnesses.h"

#include <unistd.h>
#include "layout/boot_sector.h"
#include "layout/little_endian.h"
#include "layout/master_boot_record.h"

namespace {
std::string Words(const HostGeometry& geometry)
{
    return std::to_string(geometry.heads) + " heads, " + std::to_string(geometry.sectorsPerTrack) +
           " sectors per track";
}

bool Same(const HostGeometry& a, const HostGeometry& b)
{
    return a.heads == b.heads && a.sectorsPerTrack == b.sectorsPerTrack;
}

void Line(FILE* out, const std::string& name, const std::string& text)
{
    std::fprintf(out, "    %-20s%s\n", name.c_str(), text.c_str());
}

BpbWitness ReadBpb(const SectorChannel& channel, int partition, uint64_t first, uint64_t sectors)
{
    BpbWitness witness;
    witness.partition = partition;
    witness.sector = first;
    std::string at = "sector " + std::to_string(first);
    uint8_t sector[512];
    if (first >= sectors) {
        witness.silence = "its first sector, " + at + ", lies past the end of the disk";
    } else if (std::string error; !ChannelRead(channel, first * 512, sector, 512, error)) {
        witness.silence = at + " cannot be read";
    } else if (sector[BootSignatureOffset] != BootSignature0 || sector[BootSignatureOffset + 1] != BootSignature1) {
        witness.silence = at + " holds no boot sector (no 55h AAh signature)";
    } else {
        unsigned heads = LittleEndian16(sector + BpbHeads), sectorsPerTrack = LittleEndian16(sector + BpbSectorsPerTrack);
        if (heads >= 1 && heads <= 255 && sectorsPerTrack >= 1 && sectorsPerTrack <= 63)
            witness.geometry = {int(heads), int(sectorsPerTrack)};
        else
            witness.silence = "the BPB at " + at + " gives " + std::to_string(heads) + " heads and " +
                              std::to_string(sectorsPerTrack) + " sectors per track, beyond the BIOS's";
    }
    return witness;
}
}  // namespace

std::string GeometryOption(const HostGeometry& geometry)
{
    return std::to_string(geometry.heads) + "/" + std::to_string(geometry.sectorsPerTrack);
}

HostGeometry HeaderGeometry(const HeaderWitness& witness) { return {witness.heads, witness.sectorsPerTrack}; }

std::vector<BpbWitness> ReadBpbWitnesses(const SectorChannel& channel, const uint8_t* mbr, uint64_t sectors)
{
    std::vector<BpbWitness> witnesses;
    if (mbr[BootSignatureOffset] != BootSignature0 || mbr[BootSignatureOffset + 1] != BootSignature1)
        return witnesses;
    for (int i = 0; i < PartitionEntryCount; ++i) {
        const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * i;
        if (entry[EntryType] != EmptyPartitionType)
            witnesses.push_back(ReadBpb(channel, i, LittleEndian32(entry + EntryFirstSector), sectors));
    }
    return witnesses;
}

namespace {
// "128/63 (LBA-assisted or LARGE translation) or 16/63 (no translation)"
std::string AsBiosesGiveIt(const std::vector<TranslatedGeometry>& translated)
{
    std::string text;
    for (const TranslatedGeometry& t : translated)
        text += (text.empty() ? "" : " or ") + GeometryOption(t.geometry) + " (" + TranslationNames(t.translations) + ")";
    return text;
}

std::string HeaderChs(const GeometryWitnesses& w)
{
    return std::to_string(w.image.cylinders) + "/" + GeometryOption(HeaderGeometry(w.image));
}
}  // namespace

std::string TranslatedSource(const GeometryWitnesses& w, const TranslatedGeometry& used)
{
    return std::string("from the ") + w.image.header->name + "'s " + HeaderChs(w) + " as a BIOS gives it (" +
           TranslationNames(used.translations) + "): " + GeometryOption(used.geometry);
}

std::string TranslatedSourceInBrief(const GeometryWitnesses& w, const TranslatedGeometry& used)
{
    return std::string("from the ") + w.image.header->name + "'s " + HeaderChs(w) + "\nas a BIOS gives it (" +
           TranslationNames(used.translations) + ")";
}

std::vector<WitnessRecord> WitnessRecords(const GeometryWitnesses& w, const std::vector<BpbWitness>& bpbs,
                                          const HostGeometry& used)
{
    using Kind = WitnessRecord::Kind;
    auto record = [&](Kind kind, const std::string& name, const HostGeometry& says, const std::string& silence) {
        WitnessRecord r;
        r.kind = kind;
        r.name = name;
        r.says = says;
        r.silence = says.heads ? "" : silence;
        r.agrees = says.heads && Same(says, used);
        return r;
    };
    std::vector<WitnessRecord> records{record(Kind::Given, "--geometry", w.given, "not given")};
    WitnessRecord header = record(Kind::Header, w.image.header->name, HeaderGeometry(w.image), w.image.silence);
    header.cylinders = w.image.cylinders;
    header.translated = w.headerTranslated;
    if (!header.translated.empty()) {
        // The drive's geometry, which no BIOS gives as it is: what they give.
        header.agrees = false;
        for (const TranslatedGeometry& t : header.translated)
            header.agrees = header.agrees || Same(t.geometry, used);
    }
    records.push_back(header);
    records.push_back(record(Kind::Table, "partition table", w.table, w.tableSilence));
    for (const BpbWitness& bpb : bpbs) {
        records.push_back(record(Kind::Bpb, "BPB of partition " + std::to_string(bpb.partition), bpb.geometry,
                                 bpb.silence));
        records.back().partition = bpb.partition;
        records.back().sector = bpb.sector;
    }
    if (bpbs.empty())
        records.push_back(record(Kind::NoBpb, "BPBs", {}, "no partition to read one from"));
    return records;
}

void ShowGeometryWitnesses(FILE* out, const std::vector<WitnessRecord>& records)
{
    std::fprintf(out, "  witnesses:\n");
    for (const WitnessRecord& r : records) {
        if (!r.translated.empty()) {
            Line(out, r.name, Words(r.says) + " (" + std::to_string(r.cylinders) + " cylinders), which a BIOS gives as " +
                                  AsBiosesGiveIt(r.translated) + (r.agrees ? "" : ", none of them the geometry used"));
            continue;
        }
        std::string detail = r.kind == WitnessRecord::Kind::Header ? " (" + std::to_string(r.cylinders) + " cylinders)"
                             : r.kind == WitnessRecord::Kind::Bpb  ? " (sector " + std::to_string(r.sector) + ")"
                                                                   : "";
        Line(out, r.name, !r.says.heads ? "says nothing: " + r.silence
                                        : Words(r.says) + detail + (r.agrees ? "" : ", not the geometry used"));
    }
}

void ShowGeometryWitnesses(FILE* out, const GeometryWitnesses& w, const std::vector<BpbWitness>& bpbs,
                           const HostGeometry& used)
{
    ShowGeometryWitnesses(out, WitnessRecords(w, bpbs, used));
}

std::string TableConflict(const HostGeometry& used, const std::string& source, const std::string& contradiction,
                          const GeometryWitnesses& w)
{
    return "the partition table does not fit the geometry used, " + Words(used) + " (" + source + "): " + contradiction +
           (w.table.heads ? "; --geometry " + GeometryOption(w.table) + " fits the table" : "");
}

namespace {
// "footer", "header", "descriptor": the header in a word.
std::string HeaderWord(const ImageHeader& header)
{
    std::string name = header.name;
    return name.substr(name.rfind(' ') + 1);
}

// Who gives the PC the header's geometry: the emulators that made the image.
std::string WhoUsesIt(const ImageHeader& header)
{
    return header.givesIt ? header.givesIt : "The emulator that made the image gives the PC its geometry.";
}

// The same for a header past 1024 cylinders: the emulator hands it to its
// BIOS as the drive's geometry, and the BIOS gives the PC a translation.
std::string WhoTranslatesIt(const ImageHeader& header)
{
    if (header.translatesIt)
        return header.translatesIt;
    return "The emulator that made the image takes the " + HeaderWord(header) + "'s geometry as the drive's, and its "
           "BIOS gives the PC a translation of it.";
}

// What the user can do: the table's own geometry, given with --geometry.
std::string GiveTheTables(const GeometryWitnesses& w)
{
    std::string word = HeaderWord(*w.image.header);
    return w.table.heads
        ? "The table was made with " + std::to_string(w.table.heads) + " heads and " +
              std::to_string(w.table.sectorsPerTrack) + " sectors per track: give --geometry " +
              GeometryOption(w.table) + " to use that geometry (it overrides the " + word + "'s)"
        : "The table's own geometry is unclear (" + w.tableSilence +
              "): give the one it was made with, --geometry HEADS/SECTORS (it overrides the " + word + "'s)";
}

std::string HeaderGives(const std::string& path, const GeometryWitnesses& w)
{
    return std::string("the ") + w.image.header->name + " of " + path + " gives " +
           std::to_string(w.image.cylinders) + " cylinders, " + std::to_string(w.image.heads) + " heads and " +
           std::to_string(w.image.sectorsPerTrack) + " sectors per track";
}
}  // namespace

std::string HeaderContradicted(const std::string& path, const GeometryWitnesses& w, const std::string& contradiction)
{
    std::string word = HeaderWord(*w.image.header);
    return HeaderGives(path, w) + ", and the partition table does not fit it: " + contradiction + ". " +
           WhoUsesIt(*w.image.header) + " " + GiveTheTables(w) + ", or repartition the disk under the " + word +
           "'s geometry";
}

std::string TranslationsContradicted(const std::string& path, const GeometryWitnesses& w,
                                     const std::string& contradiction)
{
    std::string word = HeaderWord(*w.image.header);
    return HeaderGives(path, w) + ", more than int 13h can address: a BIOS gives it as " +
           AsBiosesGiveIt(w.headerTranslated) + ", by its translation setting, and the partition table fits none " +
           "of these: " + contradiction + ". " + WhoTranslatesIt(*w.image.header) + " " + GiveTheTables(w) +
           ", or repartition the disk under one of the " + word + "'s geometries as a BIOS gives it";
}
