// UTF-8, the terminal's and the file names' encoding, written from Unicode.
#pragma once

#include <string>

// Appends the code point's UTF-8 bytes (1 to 4).
void AppendUtf8(std::string& out, char32_t code);
