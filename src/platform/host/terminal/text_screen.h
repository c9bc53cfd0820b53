// An 80x25 PC text page in memory, with the log of its pages: rows that
// scrolled off the top and the screen as it stood before each clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/host/terminal/cp437.h"
#include "platform/platform.h"

// Pages of a run, kept as code page 437 rows and given out as plain lines
// with trailing blanks and trailing empty rows trimmed; pages that hold
// nothing are left out.
class PageLog {
public:
    void Scrolled(const std::string& row);
    void Cleared(const std::vector<std::string>& rows);
    // The finished pages and then the final screen, separated by form feeds.
    std::string Transcript(const std::vector<std::string>& finalRows, TextEncoding encoding) const;
    static std::string TrimRight(const std::string& line);

private:
    std::vector<std::string> pending_;   // rows scrolled off the current page
    std::vector<std::vector<std::string>> pages_;
    std::vector<std::string> Finish(const std::vector<std::string>& rows) const;
};

class TextScreen {
public:
    static constexpr int Columns = ScreenColumns, Rows = ScreenRows;
    using Cells = std::array<std::array<uint16_t, Columns>, Rows>;   // attribute high, character low

    TextScreen();
    void Put(int column, int row, uint8_t character, uint8_t attribute);
    void ScrollUp(uint8_t attribute);
    void Clear(uint8_t attribute);

    uint8_t Character(int column, int row) const { return cells_[row][column] & 0xFF; }
    uint8_t Attribute(int column, int row) const { return cells_[row][column] >> 8; }
    const Cells& AllCells() const { return cells_; }
    std::string RowCharacters(int row) const;        // code page 437, NUL as a blank, untrimmed
    std::vector<std::string> RowsCharacters() const;
    // Rows trimmed, joined by '\n'.
    std::string Text(TextEncoding encoding = TextEncoding::Utf8) const;
    std::string Transcript(TextEncoding encoding = TextEncoding::Utf8) const
    {
        return log_.Transcript(RowsCharacters(), encoding);
    }

    int cursorColumn = 0, cursorRow = 0;
    bool blinking = true;
    uint8_t mode = 3;

private:
    Cells cells_;
    PageLog log_;
};
