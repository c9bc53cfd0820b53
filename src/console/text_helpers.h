// Texts made from the program's arguments.
#pragma once

#include <stdint.h>
#include "console/text.h"

// a-z and the umlauts a, o, u (code page 437) to capitals, in place.
void UpperCaseGerman(Text& text);
