// Reading the stand-in boot file's report and the expected values of it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

// The fields of the report line that starts with "file=", or none.
std::map<std::string, std::string> ParseReport(const std::string& debugOutput);

std::string Hex(const std::vector<uint8_t>& bytes);
std::string Hex(uint32_t value, int digits);
