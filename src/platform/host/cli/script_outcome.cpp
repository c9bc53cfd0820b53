// The end of a run with --yes, told to a script: its exit status and its
// outcome line, the program's own last words taken from the text page.
#include "platform/host/cli/script_outcome.h"

#include "layout/boot_sector.h"
#include "platform/host/disks/disks.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/page.h"
#include "platform/platform.h"

namespace {
struct ScriptOutcomeState {
    bool yes = false, quiet = false, usageAsked = false;
};
ScriptOutcomeState& State()
{
    static ScriptOutcomeState state;
    return state;
}

bool IsBlank(uint8_t character) { return character == ' ' || character == 0; }

// How the page shows a row: empty; in light grey on black alone (the
// closing text the program ends with, and the start-up's own messages);
// on blue alone (the title box, a heading); or in other colours.
enum class RowKind { Empty, Grey, Blue, Coloured };
RowKind KindOf(const TextScreen& screen, int row)
{
    bool any = false, grey = true, blue = true;
    for (int column = 0; column < TextScreen::Columns; ++column) {
        if (IsBlank(screen.Character(column, row)))
            continue;
        uint8_t attribute = screen.Attribute(column, row);
        any = true;
        grey = grey && attribute == 0x07;
        blue = blue && (attribute >> 4 & 7) == 1;
    }
    return !any ? RowKind::Empty : grey ? RowKind::Grey : blue ? RowKind::Blue : RowKind::Coloured;
}

// The attribute of the row's last character: the colour its message ends in.
uint8_t EndColour(const TextScreen& screen, int row)
{
    for (int column = TextScreen::Columns - 1; column >= 0; --column)
        if (!IsBlank(screen.Character(column, row)))
            return screen.Attribute(column, row);
    return 0;
}

constexpr uint8_t LightRedOnBlack = 0x0C;   // the colour of the program's error texts

// Rows first to last, each without its leading and trailing blanks, joined by one blank.
std::string Joined(const TextScreen& screen, int first, int last, TextEncoding encoding)
{
    std::string line;
    for (int row = first; row <= last; ++row) {
        std::string characters = screen.RowCharacters(row);
        size_t begin = 0, end = characters.size();
        while (begin < end && IsBlank(uint8_t(characters[begin])))
            ++begin;
        while (end > begin && IsBlank(uint8_t(characters[end - 1])))
            --end;
        if (begin == end)
            continue;
        if (!line.empty())
            line += ' ';
        line += TextFromCp437(characters.substr(begin, end - begin), encoding);
    }
    return line;
}

// What the program said last, as one line: the grey closing ("No changes
// were made. Aborted.") left aside, the row in colour above it; an error
// text, in light red, with the rows of light red just above it, across one
// empty row (a message of two paragraphs). Where nothing in colour follows
// the title box (an ending while the arguments are read), the first
// paragraph below it.
std::string LastWords(const TextScreen& screen, TextEncoding encoding)
{
    auto kind = [&](int row) { return KindOf(screen, row); };
    auto error = [&](int row) { return kind(row) == RowKind::Coloured && EndColour(screen, row) == LightRedOnBlack; };
    int last = TextScreen::Rows - 1;
    while (last >= 0 && (kind(last) == RowKind::Empty || kind(last) == RowKind::Grey))
        --last;
    if (last < 0 || kind(last) == RowKind::Blue) {
        int first = last + 1;
        while (first < TextScreen::Rows && kind(first) == RowKind::Empty)
            ++first;
        int end = first;
        while (end + 1 < TextScreen::Rows && kind(end + 1) != RowKind::Empty)
            ++end;
        return first < TextScreen::Rows ? Joined(screen, first, end, encoding) : "";
    }
    int first = last;
    while (error(first)) {
        if (first >= 1 && error(first - 1))
            first -= 1;
        else if (first >= 2 && kind(first - 1) == RowKind::Empty && error(first - 2))
            first -= 2;
        else
            break;
    }
    return Joined(screen, first, last, encoding);
}

// Whether the partition whose start the install checked carries the new
// sector: the install then ends without writing, the state asked for
// holding. Only an install ends so: a restore, once the start is checked,
// asks the last question (--yes: Y) and writes, whatever the partition
// holds; its template is the saved sector, not the new one, so this
// test would not tell of it anyway.
bool ChosenPartitionHoldsNewSector()
{
    uint8_t sector[BootSectorSize];
    uint16_t heads;
    uint8_t sectorsPerTrack;
    uint32_t lba;
    if (!HostDiskCheckedSector(sector, heads, sectorsPerTrack, lba))
        return false;
    return ExamineSector(sector, nullptr, heads, sectorsPerTrack, lba).newLoader;
}
}  // namespace

void ScriptOutcomeSetUp(bool yes, bool quiet, bool usageAsked)
{
    State().yes = yes;
    State().quiet = quiet;
    State().usageAsked = usageAsked;
}

ScriptEnding ScriptEndingOf(int code)
{
    const ScriptOutcomeState& state = State();
    ScriptEnding end{code, true, "", ""};
    if (!state.yes)
        return end;
    // The usage asked for is the outcome, as without --yes.
    if (code == 0 && state.usageAsked)
        return end;
    end.showTranscript = !state.quiet;
    if (code != 0)
        return end;
    std::string words = LastWords(Page().screen, Page().encoding);
    if (HostDiskWritten() || (!HostDiskWriteAsked() && ChosenPartitionHoldsNewSector())) {
        if (state.quiet)
            end.outLine = words + "\n";
        return end;
    }
    end.code = 1;
    end.errLine = "tessark: " + words + "\n";
    return end;
}
