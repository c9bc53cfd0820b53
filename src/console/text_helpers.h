// Texts made from arguments and from fields of the boot sector in buffer A.
#pragma once

#include <stdint.h>
#include "console/text.h"

// a-z and the umlauts a, o, u (code page 437) to capitals, in place.
void UpperCaseGerman(Text& text);

// Bytes first..last of buffer A, untranslated; empty when first > last.
void SectorText(uint8_t first, uint8_t last, Text& result);

// "<count> * 512 bytes = <MB> MB" from the 32-bit sector count at byte 32.
void SizeText(Text& result);
