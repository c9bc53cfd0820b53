// The in-memory text page and its page log.
#include "platform/host/terminal/text_screen.h"

std::string PageLog::TrimRight(const std::string& line)
{
    size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

void PageLog::Scrolled(const std::string& row) { pending_.push_back(TrimRight(row)); }

std::vector<std::string> PageLog::Finish(const std::vector<std::string>& rows) const
{
    std::vector<std::string> page = pending_;
    for (const std::string& row : rows)
        page.push_back(TrimRight(row));
    while (!page.empty() && page.back().empty())
        page.pop_back();
    return page;
}

void PageLog::Cleared(const std::vector<std::string>& rows)
{
    std::vector<std::string> page = Finish(rows);
    pending_.clear();
    if (!page.empty())
        pages_.push_back(page);
}

std::string PageLog::Transcript(const std::vector<std::string>& finalRows, TextEncoding encoding) const
{
    std::vector<std::vector<std::string>> pages = pages_;
    std::vector<std::string> last = Finish(finalRows);
    if (!last.empty())
        pages.push_back(last);
    std::string out;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            out += "\f\n";
        for (const std::string& line : pages[p])
            out += TextFromCp437(line, encoding) + "\n";
    }
    return out;
}

TextScreen::TextScreen()
{
    for (auto& row : cells_)
        row.fill(0x0720);
}

void TextScreen::Put(int column, int row, uint8_t character, uint8_t attribute)
{
    if (column >= 0 && column < Columns && row >= 0 && row < Rows)
        cells_[row][column] = static_cast<uint16_t>(character | attribute << 8);
}

void TextScreen::ScrollUp(uint8_t attribute)
{
    log_.Scrolled(RowCharacters(0));
    for (int r = 0; r + 1 < Rows; ++r)
        cells_[r] = cells_[r + 1];
    cells_[Rows - 1].fill(static_cast<uint16_t>(' ' | attribute << 8));
}

void TextScreen::Clear(uint8_t attribute)
{
    log_.Cleared(RowsCharacters());
    for (auto& row : cells_)
        row.fill(static_cast<uint16_t>(' ' | attribute << 8));
}

std::string TextScreen::RowCharacters(int row) const
{
    std::string characters;
    for (int c = 0; c < Columns; ++c) {
        uint8_t character = Character(c, row);
        characters += static_cast<char>(character == 0 ? ' ' : character);
    }
    return characters;
}

std::vector<std::string> TextScreen::RowsCharacters() const
{
    std::vector<std::string> rows;
    for (int r = 0; r < Rows; ++r)
        rows.push_back(RowCharacters(r));
    return rows;
}

std::string TextScreen::Text(TextEncoding encoding) const
{
    std::string out;
    for (int r = 0; r < Rows; ++r)
        out += TextFromCp437(PageLog::TrimRight(RowCharacters(r)), encoding) + "\n";
    return out;
}
