// Reading the stand-in boot file's report.
#include "boot/boot_report.h"

#include <sstream>

std::map<std::string, std::string> ParseReport(const std::string& debugOutput)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(debugOutput);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("file=", 0) != 0)
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            size_t equals = word.find('=');
            if (equals != std::string::npos)
                fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return fields;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes)
        text += Hex(b, 2);
    return text;
}

std::string Hex(uint32_t value, int digits)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string text(digits, '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = Digits[value & 0xF];
    return text;
}
