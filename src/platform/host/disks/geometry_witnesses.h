// What each witness of a disk's geometry says: --geometry, the image's own
// header (a VHD footer, an HDI or HDX header, a VDI header, a VMDK
// descriptor) and the partition table (CHS against LBA of its entries), used in
// that order, and the BPB in each partition's first sector, never used but
// the geometry the partition was formatted for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/host/disks/geometry.h"
#include "platform/host/disks/sector_channel.h"
#include "platform/host/images/header_witness.h"

struct BpbWitness {
    int partition = 0;
    uint64_t sector = 0;      // the partition's first, by its LBA field
    HostGeometry geometry;    // 0/0: it says nothing, and `silence` says why
    std::string silence;
};

struct GeometryWitnesses {
    HostGeometry given;       // 0/0: no --geometry
    HeaderWitness image;      // the image's own header, as its format reads it
    // A header of more than 1024 cylinders is the drive's: what a BIOS
    // gives of it, by its translations (none for fewer cylinders).
    std::vector<TranslatedGeometry> headerTranslated;
    HostGeometry table;       // 0/0: see tableSilence
    std::string tableSilence;
};

// "16/63", as --geometry takes it.
std::string GeometryOption(const HostGeometry& geometry);
// The heads and sectors per track the image's header gives; 0/0: none.
HostGeometry HeaderGeometry(const HeaderWitness& witness);

// Heads (1Ah) and sectors per track (18h) of each non-empty partition's
// first sector, read through the channel at its entry's LBA field, so that a wrong
// geometry cannot lead the reads astray.
std::vector<BpbWitness> ReadBpbWitnesses(const SectorChannel& channel, const uint8_t* masterBootRecord,
                                         uint64_t sectors);

// One witness as --show-geometry reports it, in words or as JSON.
struct WitnessRecord {
    enum class Kind { Given, Header, Table, Bpb, NoBpb } kind = Kind::Given;
    std::string name;           // "--geometry", "VHD footer", "partition table", "BPB of partition 0", "BPBs"
    HostGeometry says;          // 0/0: it says nothing, and `silence` says why
    std::string silence;
    int cylinders = 0;          // a header's
    std::vector<TranslatedGeometry> translated;   // a header of more than 1024 cylinders: what a BIOS gives
    int partition = -1;         // a BPB's, read at `sector`
    uint64_t sector = 0;
    bool agrees = false;        // it says the geometry used (a translated header: one of its translations)
};

// Every witness of the disk, in the order --show-geometry lists them.
std::vector<WitnessRecord> WitnessRecords(const GeometryWitnesses& witnesses, const std::vector<BpbWitness>& bpbs,
                                          const HostGeometry& used);

// --show-geometry's lines: each witness with what it says, or that it says
// nothing and why; one that says another geometry than `used` is marked.
void ShowGeometryWitnesses(FILE* out, const std::vector<WitnessRecord>& records);
void ShowGeometryWitnesses(FILE* out, const GeometryWitnesses& witnesses, const std::vector<BpbWitness>& bpbs,
                           const HostGeometry& used);

// A geometry in use that the table does not fit, in words: where it came
// from (GeometrySourceText, or a header's translation), the contradiction and, where the table has a geometry of its own, the
// --geometry that fits it.
std::string TableConflict(const HostGeometry& used, const std::string& source, const std::string& contradiction,
                          const GeometryWitnesses& witnesses);

// The refusal of an image whose own header's geometry the partition table
// contradicts.
std::string HeaderContradicted(const std::string& path, const GeometryWitnesses& witnesses,
                               const std::string& contradiction);
// The same of a header of more than 1024 cylinders, whose every BIOS
// translation the table contradicts; `contradiction` is the first one's.
std::string TranslationsContradicted(const std::string& path, const GeometryWitnesses& witnesses,
                                     const std::string& contradiction);
// Where a translated header's geometry came from: "from the VHD footer's
// 4160/16/63 as a BIOS gives it (LBA-assisted or LARGE translation):
// 128/63"; in brief, for the boot warning, two lines without the
// geometry.
std::string TranslatedSource(const GeometryWitnesses& witnesses, const TranslatedGeometry& used);
std::string TranslatedSourceInBrief(const GeometryWitnesses& witnesses, const TranslatedGeometry& used);
