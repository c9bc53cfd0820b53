// Code page 437, the PC's character set, to and from Unicode and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t Cp437ToUnicode(uint8_t character);
bool UnicodeToCp437(char32_t code, uint8_t& character);
void AppendUtf8(std::string& out, char32_t code);
std::string Utf8FromCp437(std::string_view characters);   // NUL shows as a blank
std::string Cp437FromUtf8(std::string_view text);         // unmappable: '?'
