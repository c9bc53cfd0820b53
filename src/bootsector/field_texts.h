// Texts of the boot sector's fields, from the sector in buffer A.
#pragma once

#include <stdint.h>
#include "console/text.h"

// Bytes first..last of buffer A, untranslated; empty when first > last.
void SectorText(uint8_t first, uint8_t last, Text& result);

// "<count> * 512 bytes = <MB> MB" from the BPB's 32-bit sector count.
void SizeText(Text& result);
