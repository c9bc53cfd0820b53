// Upper-casing with the German umlauts.
#include "console/text_helpers.h"

void UpperCaseGerman(Text& text)
{
    for (uint8_t i = 0; i < text.length; ++i) {
        uint8_t c = static_cast<uint8_t>(text.chars[i]);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 32);
        else if (c == 132)      // a umlaut
            c = 142;
        else if (c == 148)      // o umlaut
            c = 153;
        else if (c == 129)      // u umlaut
            c = 154;
        text.chars[i] = static_cast<char>(c);
    }
}
