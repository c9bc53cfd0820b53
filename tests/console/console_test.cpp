// The console over the scripted PC: colours, wrap, scroll, control
// characters, numbers, the title box, AskKey and Ctrl-Break.
#include <gtest/gtest.h>
#include "console/console.h"
#include "console/pieces.h"
#include "platform/platform.h"
#include "support/scenario_table.h"

namespace {
char CharAt(const Outcome& outcome, int column, int row) { return char(outcome.cells.at(row * 80 + column) & 0xFF); }

Outcome RunBody(void (*body)(), std::vector<KeyEvent> keys = {})
{
    Scenario scenario;
    scenario.keys = std::move(keys);
    Outcome outcome = RunInProcess(scenario, body);
    EXPECT_EQ(outcome.failure, "");
    return outcome;
}

// Shows where the cursor stands, in the top left corner.
void ReportCursor()
{
    uint8_t column = CursorColumn(), row = CursorRow();
    SetCursor(0, 0);
    WriteNumber(column, 2);
    WriteChar(',');
    WriteNumber(row, 2);
}

TEST(SetColors, FormsTheAttributeByte)
{
    struct Case {
        int foreground, background;
        uint8_t attribute;
    };
    // The checks' Colour() must agree with the console, so test both against the bits.
    for (const Case& c : std::vector<Case>{{7, 0, 0x07}, {15, 1, 0x1F}, {142, 4, 0xCE}, {0, 2, 0x20},
                                            {12, 0, 0x0C}, {14, 6, 0x6E}, {15, 9, 0x1F}})
        EXPECT_EQ(Colour(c.foreground, c.background), c.attribute) << c.foreground << "," << c.background;

    Outcome outcome = RunBody([] {
        SetColors(142, 4);
        Write("A");
        SetColors(15, 9);
        Write("B");
        SetColors(7, 0);
        Write("C");
    });
    EXPECT_EQ(outcome.Attribute(0, 0), 0xCE);
    EXPECT_EQ(outcome.Attribute(1, 0), 0x1F);
    EXPECT_EQ(outcome.Attribute(2, 0), 0x07);
}

TEST(Console, WrapsAfterTheLastColumn)
{
    Outcome outcome = RunBody([] {
        SetCursor(78, 3);
        Write("abc");
        ReportCursor();
    });
    EXPECT_EQ(CharAt(outcome, 78, 3), 'a');
    EXPECT_EQ(CharAt(outcome, 79, 3), 'b');
    EXPECT_EQ(CharAt(outcome, 0, 4), 'c');
    EXPECT_EQ(outcome.screen.substr(0, 5), " 1, 4");
}

TEST(Console, ScrollsAtTheBottomInTheCurrentColours)
{
    Outcome outcome = RunBody([] {
        Write("top row");
        SetCursor(0, 24);
        Write("bottom");
        SetColors(15, 1);
        LineEnd();      // scrolls once
        SetCursor(79, 24);
        Write("xy");    // the wrap from the last cell of the bottom row scrolls again
        ReportCursor();
    });
    EXPECT_EQ(CharAt(outcome, 0, 22), 'b');
    EXPECT_EQ(CharAt(outcome, 79, 23), 'x');
    EXPECT_EQ(CharAt(outcome, 0, 24), 'y');
    EXPECT_EQ(outcome.Attribute(40, 24), 0x1F);   // the new bottom rows are blank in (15, 1)
    EXPECT_EQ(outcome.Attribute(40, 23), 0x1F);
    EXPECT_EQ(outcome.Attribute(40, 22), 0x07);
    EXPECT_EQ(outcome.screen.substr(0, 14), "top row\n\n 1,24");   // two rows went into the transcript
}

TEST(Console, CarriageReturnLineFeedAndBackspace)
{
    Outcome outcome = RunBody([] {
        SetCursor(0, 2);
        Write("\bab\bc\rd\nx");
        ReportCursor();
    });
    EXPECT_EQ(std::string({CharAt(outcome, 0, 2), CharAt(outcome, 1, 2)}), "dc");
    EXPECT_EQ(CharAt(outcome, 1, 3), 'x');
    EXPECT_EQ(outcome.screen.substr(0, 5), " 2, 3");
}

TEST(Console, ClearScreenFillsInTheCurrentColoursAndHomesTheCursor)
{
    Outcome outcome = RunBody([] {
        Write("old");
        SetColors(11, 1);
        ClearScreen();
        SetColors(7, 0);
        ReportCursor();
    });
    EXPECT_EQ(outcome.Attribute(79, 24), 0x1B);
    EXPECT_EQ(outcome.screen, " 0, 0\n");
    EXPECT_EQ(outcome.transcript, "old\n\f\n 0, 0\n");
}

TEST(Console, NumbersArePaddedOnTheLeftToTheirWidth)
{
    Outcome outcome = RunBody([] {
        WriteNumber(5, 3);
        Write("|");
        WriteNumber(1234, 2);
        Write("|");
        WriteNumber(0);
        Write("|");
        WriteNumber(4294967295u);
    });
    EXPECT_EQ(outcome.screen, "  5|1234|0|4294967295\n");
}

TEST(Banner, LeavesTheCursorInTheLastTwoColumnsOfTheThirdRow)
{
    Outcome outcome = RunBody([] {
        ShowBanner();
        Write("abc");
    });
    EXPECT_EQ(CharAt(outcome, 77, 2), ' ');
    EXPECT_EQ(CharAt(outcome, 78, 2), 'a');
    EXPECT_EQ(CharAt(outcome, 79, 2), 'b');
    EXPECT_EQ(CharAt(outcome, 0, 3), 'c');
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 78; ++column)
            EXPECT_EQ(outcome.Attribute(column, row), 0x1B) << column << "," << row;
    EXPECT_EQ(outcome.Attribute(0, 3), 0x1B);
    EXPECT_EQ(outcome.Attribute(0, 4), 0x07);   // cleared in (7, 0) first
}

// AskKey's answer is shown as a number, then the answer to the next question.
void AskAndReport()
{
    char key = AskKey(QuestionProceed);
    WriteNumber(static_cast<uint8_t>(key));
    WriteChar(LastKey == key ? '=' : '!');
    WriteChar(AskKey(QuestionProceed));
}

TEST(AskKey, UpperCasesOnlyAsciiLettersAndDiscardsTheRest)
{
    struct Case {
        KeyEvent key;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{Key('y'), "89="}, {Key('Y'), "89="}, {Key('z'), "90="},
                                            {Key('\x84'), "132="}, {Key('1'), "49="},
                                            {ScanKey(0x3B00), "0="}, {ScanKey(0x48E0), "224="}}) {
        Outcome outcome = RunBody(AskAndReport, {c.key, Together(Key('x')), Together(Key('y')), Key('q')});
        EXPECT_EQ(outcome.screen, std::string(c.shown) + "Q\n") << c.shown;
    }
}

TEST(Break, EndsAtTheNextOutputWithCaretCAndDiscardsWaitingKeys)
{
    Outcome outcome = RunBody(
        [] {
            Write("before");
            while (!KeyAvailable()) {
            }
            Write(" after");   // the break is acted on here, after the text
            Write(" never");
        },
        {CtrlBreak(), Together(Key('x'))});
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.screen, "before after^C\n");
}

TEST(Pieces, NamedColoursAreTheAttributesSetColorsForms)
{
    struct Case {
        const char* code;
        int foreground, background;
    };
    const std::vector<Case> cases{
        {GREEN, 2, 0},          {CYAN, 3, 0},           {GREY, 7, 0},
        {LIGHT_GREEN, 10, 0},   {LIGHT_CYAN, 11, 0},    {LIGHT_RED, 12, 0},
        {YELLOW, 14, 0},        {WHITE, 15, 0},         {WHITE_ON_BLUE, 15, 1},
        {LIGHT_CYAN_ON_BLUE, 11, 1}, {BLACK_ON_GREEN, 0, 2}, {YELLOW_ON_RED, 14, 4},
        {WHITE_ON_RED, 15, 4},  {BLINKING_YELLOW_ON_RED, 142, 4}, {YELLOW_ON_BROWN, 14, 6}};
    for (const Case& c : cases) {
        ASSERT_EQ(std::string(c.code).size(), 2u);
        EXPECT_EQ(uint8_t(c.code[1]), Colour(c.foreground, c.background)) << c.foreground << "," << c.background;
    }
}

TEST(Pieces, WriteTextsInTheirColoursWithLineEnds)
{
    Outcome outcome = RunBody([] {
        SetColors(12, 0);
        WritePieces(PIECE("a") YELLOW_ON_RED PIECE("b\r\n") LINE_END WHITE PIECE("") PIECE("c"));
        Write("d");   // the colours of the last piece stay
    });
    EXPECT_EQ(outcome.screen, "ab\n\ncd\n");
    EXPECT_EQ(outcome.Attribute(0, 0), 0x0C);
    EXPECT_EQ(outcome.Attribute(1, 0), 0x4E);
    EXPECT_EQ(outcome.Attribute(0, 2), 0x0F);
    EXPECT_EQ(outcome.Attribute(1, 2), 0x0F);
}

TEST(Pieces, EachPieceIsAnOutputPoint)
{
    Outcome outcome = RunBody(
        [] {
            Write("before");
            while (!KeyAvailable()) {
            }
            WritePieces(PIECE(" one") GREEN PIECE(" two"));
        },
        {CtrlBreak()});
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.screen, "before one^C\n");
}
}  // namespace
