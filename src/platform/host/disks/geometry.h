// How the host build turns the BIOS's CHS addresses into places on a disk
// image: a geometry per disk, given, read from the partition table, or the
// BIOS translation for the disk's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostGeometry {
    int heads = 0, sectorsPerTrack = 0;
};

// Where a disk's geometry came from, in the order they are tried: the
// image's own header (its witness names which) comes after --geometry
// and before the table.
enum class GeometrySource { Given, ImageHeader, PartitionTable, BiosRule };

// True for the image's own header.
bool FromImageHeader(GeometrySource source);

// The one wording of that, as --show-geometry says it after "found:" and
// refusals in brackets behind the geometry ("given with --geometry"); an
// image header by its name ("from the VHD footer").
std::string GeometrySourceText(GeometrySource source, const char* header = "image header");

// The geometry that every usable CHS/LBA pair of the table's entries
// agrees on, as partitioning tools work it out. A pair is usable unless
// its sector is 0 or its cylinder is 1023 (clamped: the partition lies
// beyond what CHS can reach). False, with the reason, when there is no
// signature, no usable pair, or not exactly one geometry fits them all.
bool GeometryFromPartitionTable(const uint8_t* masterBootRecord, HostGeometry& geometry,
                                std::string& reason);

// For a geometry the user gave: the first usable CHS/LBA pair of the
// table's entries that it does not fit, in words ("partition 1 starts at
// cylinder 0, head 1, sector 1, which is sector 32 under 64/32, but its
// LBA field says 63"); false when every pair fits.
bool GeometryContradictsTable(const uint8_t* masterBootRecord, const HostGeometry& geometry,
                              std::string& contradiction);

// The LBA-assisted translation a BIOS uses for a disk of that many sectors:
// 63 sectors per track and the fewest heads of 16, 32, 64, 128, 255 that
// keep the cylinders within 1024.
HostGeometry BiosTranslation(uint64_t sectors);

// How a BIOS gives int 13h a drive of more than 1024 cylinders, as an
// image header describes the drive: bits, for the translations that give
// one geometry.
enum : unsigned { TranslationLba = 1, TranslationLarge = 2, TranslationNone = 4 };

struct TranslatedGeometry {
    HostGeometry geometry;
    unsigned translations = 0;
};

// Each geometry the standard BIOS translations make of a drive of
// `cylinders`/`drive` and `sectors` (the disk's size), once, in this order:
// LBA-assisted (63 sectors per track; heads by the size, of the drive's
// C x H x S or the disk's: the fewest of 16, 32, 64, 128, 255 that keep
// 1024 cylinders, or size / 63 / 1024 rounded up to one of them, as
// SeaBIOS and the Bochs BIOS work it out), LARGE (heads doubled and
// cylinders halved until 1024 cylinders or 128 heads; sectors kept), none
// (the drive's own, its first 1024 cylinders). Empty for 1024 cylinders or
// fewer: int 13h gives the drive's own geometry then.
std::vector<TranslatedGeometry> BiosTranslationsOf(uint64_t cylinders, const HostGeometry& drive, uint64_t sectors);

// "LBA-assisted or LARGE translation", "no translation", ...: the bits named.
std::string TranslationNames(unsigned translations);

// The sector a CHS address names on a disk of `sectors` sectors, with the
// bytes as the BIOS takes them (cylinder bits 8-9 in bits 6-7 of the sector
// byte). False when the sector number is 0 or above the sectors per track,
// the head is not below the heads, or the sector lies past the end.
bool LbaOfChs(const HostGeometry& geometry, uint64_t sectors, uint8_t head, uint8_t cylinder,
              uint8_t sector, uint64_t& lba);
