// The geometry an image's own header gives the PC: one witness of the
// disk's geometry, with the header named and the emulators that give the
// PC its geometry, for the words when the partition table contradicts it.
#pragma once

#include <cstdint>
#include <string>

struct ImageHeader {
    const char* name;              // "VHD footer", as --show-geometry lists it
    const char* givesIt;           // who gives the PC this geometry; null: the emulator that made the image
    const char* translatesIt;      // the same of one past 1024 cylinders; null: that emulator's BIOS
};

// Formats that keep no geometry.
extern const ImageHeader NoImageHeader;

struct HeaderWitness {
    const ImageHeader* header = &NoImageHeader;
    int cylinders = 0, heads = 0, sectorsPerTrack = 0;   // 0 heads: it says nothing, and `silence` says why
    std::string silence;
};

// The witness of a header that gives cylinders, heads and sectors per
// track; a geometry beyond the BIOS's, or none, says nothing and why.
HeaderWitness HeaderGives(const ImageHeader& header, uint64_t cylinders, uint64_t heads, uint64_t sectorsPerTrack);
// The witness of a header that gives no geometry, and why.
HeaderWitness HeaderSilent(const ImageHeader& header, const std::string& silence);
