// The title box: three rows of a 78-column blue band, the cursor left in
// column 78 of the third row so the next text continues there.
#include "build_settings.h"
#include "console/console.h"

static void BoxLine(const char* left, const char* right)
{
    Write("   ");
    Write(left);
    for (uint8_t i = 0; i < 71; ++i)
        Write("─");
    Write(right);
    Write("  ");
}

void ShowBanner()
{
    SetColors(7, 0);
    ClearScreen();
    SetColors(11, 1);
    BoxLine("┌", "┐");
    LineEnd();

    static const char title[] = TESSARK_BANNER_TITLE;
    constexpr uint8_t titleLength = sizeof title - 1;
    static_assert(titleLength <= 71, "the title must fit in the box");
    constexpr uint8_t leftPad = (71 - titleLength) / 2;
    Write("   │");
    for (uint8_t i = 0; i < leftPad; ++i)
        WriteChar(' ');
    Write(title);
    for (uint8_t i = 0; i < 71 - titleLength - leftPad; ++i)
        WriteChar(' ');
    Write("│  ");
    LineEnd();

    BoxLine("└", "┘");
}
