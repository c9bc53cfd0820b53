// Prints a PC text page saved from memory (80x25 cells of character and
// attribute, 4000 bytes) as UTF-8 lines, trailing blanks and rows trimmed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/text_screen.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_page DUMP\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> cells((std::istreambuf_iterator<char>(in)), {});
    if (cells.size() < 4000) {
        std::fprintf(stderr, "text_page: %s holds %zu bytes, not a text page of 4000\n", argv[1], cells.size());
        return 1;
    }
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
        std::string characters;
        for (int column = 0; column < 80; ++column)
            characters += cells[(row * 80 + column) * 2];
        rows.push_back(PageLog::TrimRight(Utf8FromCp437(characters)));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    for (const std::string& row : rows)
        std::printf("%s\n", row.c_str());
}
