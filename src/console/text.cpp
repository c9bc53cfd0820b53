// The few operations the program needs on its texts.
#include "console/text.h"

void TextClear(Text& text) { text.length = 0; }

void TextAppend(Text& text, char character)
{
    if (text.length < sizeof text.chars)
        text.chars[text.length++] = character;
}

void TextAppend(Text& text, const char* literal)
{
    while (*literal)
        TextAppend(text, *literal++);
}

bool TextEquals(const Text& text, const char* literal)
{
    uint8_t i = 0;
    for (; i < text.length; ++i)
        if (literal[i] != text.chars[i] || literal[i] == 0)
            return false;
    return literal[i] == 0;
}

void TextAppendNumber(Text& text, uint32_t value, uint8_t width)
{
    char digits[10];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; width > count; --width)
        TextAppend(text, ' ');
    while (count > 0)
        TextAppend(text, digits[--count]);
}
