// Texts of the boot sector's fields, from the sector in buffer A.
#pragma once

#include <stdint.h>
#include "console/text.h"

// Bytes first..last of buffer A, untranslated; empty when first > last.
void SectorText(uint8_t first, uint8_t last, Text& result);

// "<count> * 512 bytes = <MB> MB" from the 32-bit sector count at byte 32.
void SizeText(Text& result);
