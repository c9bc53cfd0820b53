// The witness an image header gives of the disk's geometry.
#include "platform/host/images/header_witness.h"

#include <algorithm>

// Turns the numbers a format has read from its header into a witness: heads and sectors the BIOS
// can take, or the reason in `silence`. The witness keeps a pointer to the header's description,
// which must outlive it.
const ImageHeader NoImageHeader = {"image header", nullptr, nullptr};

HeaderWitness HeaderGives(const ImageHeader& header, uint64_t cylinders, uint64_t heads, uint64_t sectorsPerTrack)
{
    HeaderWitness witness;
    witness.header = &header;
    // Capped at 2^30 so that a huge count cannot overflow int.
    witness.cylinders = int(std::min<uint64_t>(cylinders, 1 << 30));
    // An HDI image with 256 heads passes its own format's check but is silent here.
    if (heads >= 1 && heads <= 255 && sectorsPerTrack >= 1 && sectorsPerTrack <= 63)
        witness.heads = int(heads), witness.sectorsPerTrack = int(sectorsPerTrack);
    else if (!heads && !sectorsPerTrack)
        witness.silence = std::string("the ") + header.name + " gives no geometry";
    else
        witness.silence = "its geometry (" + std::to_string(heads) + " heads, " + std::to_string(sectorsPerTrack) +
                          " sectors per track) is beyond the BIOS's";
    return witness;
}

HeaderWitness HeaderSilent(const ImageHeader& header, const std::string& silence)
{
    HeaderWitness witness;
    witness.header = &header;
    witness.silence = silence;
    return witness;
}
