// Texts as the program keeps them: up to 255 single-byte code page 437
// characters with a length byte, no terminator, no heap.
#pragma once

#include <stdint.h>

struct Text {
    uint8_t length;
    char chars[255];
};

void TextClear(Text& text);
void TextAppend(Text& text, char character);      // dropped when full
void TextAppend(Text& text, const char* literal);
// Appends value in decimal, padded on the left with blanks to width.
void TextAppendNumber(Text& text, uint32_t value, uint8_t width = 0);
bool TextEquals(const Text& text, const char* literal);   // same length, same bytes
