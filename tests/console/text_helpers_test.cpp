// Upper-casing of arguments and the file helpers over DOS file semantics.
#include <cstring>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "console/console.h"
#include "console/file_helpers.h"
#include "console/text_helpers.h"
#include "dialogue/run_state.h"
#include "support/scenario_table.h"

namespace {
Text Make(const std::string& bytes)
{
    Text text;
    TextClear(text);
    for (char c : bytes)
        TextAppend(text, c);
    return text;
}

std::string Bytes(const Text& text) { return std::string(text.chars, text.length); }

TEST(UpperCaseGerman, MapsLettersAndUmlautsOnly)
{
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"-hd:\x84", "-HD:\x8E"},                 // a umlaut
             {"\x94\x81", "\x99\x9A"},                 // o and u umlauts
             {"az{`@[", "AZ{`@["},                     // only a-z move
             {"\xE1\x82\x8E\x99\x9A", "\xE1\x82\x8E\x99\x9A"},   // sharp s, e acute, capitals stay
             {"", ""},
         }) {
        Text text = Make(c.in);
        UpperCaseGerman(text);
        EXPECT_EQ(Bytes(text), c.out);
    }
}

// Shows FileExists for the names the checks use.
void ReportFiles()
{
    for (const char* name : {"BOOTSEC.ORI", "READONLY.ORI", "MISSING.ORI", "FOLDER", ""})
        WriteChar(FileExists(name) ? 'Y' : 'n');
    WriteChar(FileExists("BOOTSEC.ORI") ? 'Y' : 'n');   // each check closed its file again
}

TEST(FileExists, OnlyForFilesThatOpenForReadingAndWriting)
{
    Scenario scenario;
    scenario.files = {{"BOOTSEC.ORI", {1, 2}}, {"READONLY.ORI", {1}}};
    scenario.readOnlyFiles = {"READONLY.ORI"};
    Outcome outcome = RunInProcess(scenario, [] {
        mkdir("FOLDER", 0755);
        ReportFiles();
    });
    EXPECT_EQ(outcome.screen, "YnnnnY\n");
}

TEST(FreeSpace, MultipliesDosAnswerAndCapsLargeDrives)
{
    struct Case {
        std::array<uint16_t, 3> dos;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {{1, 2, 512}, "1024"},
             {{1, 1, 1023}, "1023"},
             {{64, 65535, 512}, "2147450880"},
             {{128, 65535, 512}, "2147483647"},
             {{64, 65535, 4096}, "2147483647"},
             {{0, 100, 512}, "0"},
         }) {
        Scenario scenario;
        scenario.fileFaults.freeSpace = c.dos;
        Outcome outcome = RunInProcess(scenario, [] { WriteNumber(uint32_t(FreeSpace(0))); });
        EXPECT_EQ(outcome.screen, std::string(c.shown) + "\n");
    }
}
}  // namespace
