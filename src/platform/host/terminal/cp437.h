// Code page 437, the PC's character set, to and from Unicode and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t character);
bool UnicodeToCp437(char32_t code, uint8_t& character);
std::string Utf8FromCp437(std::string_view characters);   // NUL shows as a blank
std::string Cp437FromUtf8(std::string_view text);         // unmappable: '?'

// For terminals and locales without UTF-8: the VT100 alternate character set
// letter of a line-drawing, shade or block character (0 for the others), and
// the nearest printable ASCII character of each character.
char LineDrawingLetter(uint8_t character);
char NearestAscii(uint8_t character);

enum class TextEncoding { Utf8, Ascii };
TextEncoding TakeLocale();   // sets the environment's locale; UTF-8 or not
std::string TextFromCp437(std::string_view characters, TextEncoding encoding);
