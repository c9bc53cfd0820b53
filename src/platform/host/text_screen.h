// An 80x25 PC text page in memory, with the log of its pages: rows that
// scrolled off the top and the screen as it stood before each clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Pages of a run, as plain UTF-8 lines with trailing blanks and trailing
// empty rows trimmed; pages that hold nothing are left out.
class PageLog {
public:
    void Scrolled(const std::string& row);
    void Cleared(const std::vector<std::string>& rows);
    // The finished pages and then the final screen, separated by form feeds.
    std::string Transcript(const std::vector<std::string>& finalRows) const;
    static std::string TrimRight(const std::string& line);

private:
    std::vector<std::string> pending_;   // rows scrolled off the current page
    std::vector<std::vector<std::string>> pages_;
    std::vector<std::string> Finish(const std::vector<std::string>& rows) const;
};

class TextScreen {
public:
    static constexpr int Columns = 80, Rows = 25;

    TextScreen();
    void Put(int column, int row, uint8_t character, uint8_t attribute);
    void ScrollUp(uint8_t attribute);
    void Clear(uint8_t attribute);

    uint8_t Character(int column, int row) const { return cells_[row][column] & 0xFF; }
    uint8_t Attribute(int column, int row) const { return cells_[row][column] >> 8; }
    std::string RowText(int row) const;              // UTF-8, untrimmed
    std::vector<std::string> RowTexts() const;
    std::string Text() const;                        // rows trimmed, joined by '\n'
    std::string Transcript() const { return log_.Transcript(RowTexts()); }

    int cursorColumn = 0, cursorRow = 0;
    bool blinking = true;
    uint8_t mode = 3;

private:
    std::array<std::array<uint16_t, Columns>, Rows> cells_;
    PageLog log_;
};
