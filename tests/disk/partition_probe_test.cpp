// The type labels of the partition table and the search for the NT
// loader's letters in a boot sector.
#include <cstring>
#include <map>
#include <gtest/gtest.h>
#include "disk/partition_table.h"

namespace {
TEST(PartitionTypeLabel, TheThirtyFourNamedTypesAndTheRest)
{
    const std::map<int, std::string> named = {
        {0, "-NONE-"},   {1, "DOS12B"},   {2, "XENIXR"},   {3, "XENIXU"},   {4, "DOS<32"},   {5, "EXTDOS"},
        {6, "BIGDOS"},   {7, " HPFS "},   {8, " AIX  "},   {9, "AIX BT"},   {10, "BOOTMG"},  {12, "FAT32 "},
        {64, "VENIX "},  {81, "NOVELL"},  {82, "MICROP"},  {99, "GNU HR"},  {100, "NOVELL"}, {101, "NOVELL"},
        {117, "PC/IX "}, {128, "MINIX "}, {129, "LINUX "}, {130, "LINUX "}, {131, "LINUX "}, {147, "AMOEBA"},
        {148, "AMOEBA"}, {165, "BSD386"}, {183, "BSDIfs"}, {184, "BSDIsw"}, {199, "SYRINX"}, {219, "CP/M  "},
        {225, "DOS ac"}, {227, "DOS ro"}, {242, "DOSsec"}, {255, " BBT  "},
    };
    ASSERT_EQ(named.size(), 34u);
    for (int type = 0; type < 256; ++type) {
        auto found = named.find(type);
        EXPECT_EQ(PartitionTypeLabel(uint8_t(type)), found == named.end() ? " ???? " : found->second)
            << "type " << type;
    }
}

// A sector of filler with texts at the given offsets.
std::array<uint8_t, 512> SectorWith(std::vector<std::pair<int, std::string>> texts)
{
    std::array<uint8_t, 512> sector;
    sector.fill(0xF6);
    for (const auto& [offset, text] : texts)
        std::memcpy(&sector[offset], text.data(), text.size());
    return sector;
}

TEST(HasNtLoader, TheFiveLettersInOrderAnywhere)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> texts;
        bool found;
    };
    for (const Case& c : std::vector<Case>{
             {"adjacent", {{0x1A0, "NTLDR"}}, true},
             {"at the very start", {{0, "NTLDR"}}, true},
             {"the last letter in the last byte", {{507, "NTLDR"}}, true},
             {"spread over the sector", {{3, "N"}, {100, "T"}, {200, "L"}, {300, "D"}, {511, "R"}}, true},
             {"among other capitals", {{0x180, "NO TIME LEFT, DEAR READER"}}, true},
             {"R and D swapped", {{0x1A0, "NTLRD"}}, false},
             {"lower case", {{0x1A0, "ntldr"}}, false},
             {"the R missing", {{0x1A0, "NTLD"}}, false},
             {"the N only after the T", {{0x100, "T"}, {0x1A0, "NLDR"}}, false},
             {"none of them", {}, false},
         }) {
        std::array<uint8_t, 512> sector = SectorWith(c.texts);
        EXPECT_EQ(HasNtLoader(sector.data()), c.found) << c.name;
    }
}
}  // namespace
