// The carried template, field by field, against its published layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootsector/boot_template.h"

namespace {

struct Field {
    unsigned offset;
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Join(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Every byte of the template outside the loader code at 40h-17Fh.
const std::vector<Field> Fields = {
    {0x000, "jump to the loader", {0xEB, 0x3E, 0x90}},
    {0x003, "OEM name", Text("MSWIN4.0")},
    {0x00B, "bytes per sector", {0x00, 0x02}},
    {0x00D, "sectors per cluster", {32}},
    {0x00E, "reserved sectors", {1, 0}},
    {0x010, "number of FATs", {2}},
    {0x011, "root directory entries", {0x00, 0x02}},
    {0x013, "total sectors, 16-bit", {0, 0}},
    {0x015, "media descriptor", {0xF8}},
    {0x016, "sectors per FAT", {250, 0}},
    {0x018, "sectors per track", {63, 0}},
    {0x01A, "heads", {64, 0}},
    {0x01C, "hidden sectors", {63, 0, 0, 0}},
    {0x020, "total sectors, 32-bit", {0xC1, 0x40, 0x1F, 0x00}},   // 2,048,193
    {0x024, "drive number", {0x80}},
    {0x025, "reserved", {0}},
    {0x026, "extended boot signature", {0x29}},
    {0x027, "volume serial number", {0x03, 0x1B, 0x69, 0x28}},
    {0x02B, "volume label", Text("           ")},
    {0x036, "file-system type", Text("FAT16   ")},
    {0x03E, "boot-file name pointer", {0xF1, 0x7D}},
    {0x180, "message offset bytes", {0x03, 0x18, 0x01, 0x27}},
    {0x184, "message text 184h", Join(Join({13, 10}, Text("Ungueltiges System ")), {0xFF})},
    {0x19A, "message text 19Ah", Join(Join({13, 10}, Text("E/A-Fehler    ")), {0xFF})},
    {0x1AB, "message text 1ABh",
     Join(Join({13, 10}, Text("Datentraeger wechseln und Taste druecken")), {13, 10, 0})},
    {0x1D8, "second boot-file name", Text("IO      SYS")},
    {0x1E3, "file name not read by the loader", Text("MSDOS   SYS")},
    {0x1EE, "bytes not read by the loader", {0x80, 0x01, 0x00}},
    {0x1F1, "first boot-file name", Text("WINBOOT SYS")},
    {0x1FC, "bytes not read by the loader", {0x00, 0x00}},
    {0x1FE, "boot signature", {0x55, 0xAA}},
};

TEST(BootTemplate, EveryFieldHoldsItsValue)
{
    for (const Field& field : Fields) {
        std::vector<uint8_t> actual(BootTemplate + field.offset,
                                    BootTemplate + field.offset + field.bytes.size());
        EXPECT_EQ(actual, field.bytes) << field.name << " at offset " << std::hex << field.offset;
    }
}

// The table itself must tile 0-3Fh and 180h-1FFh, or a field could go unchecked.
TEST(BootTemplate, FieldsCoverTheSectorOutsideTheLoader)
{
    unsigned next = 0;
    for (const Field& field : Fields) {
        if (next == 0x40)
            next = 0x180;
        ASSERT_EQ(field.offset, next) << field.name;
        next += field.bytes.size();
    }
    EXPECT_EQ(next, 512u);
}

}  // namespace
