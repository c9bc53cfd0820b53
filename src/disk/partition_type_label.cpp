// The six-character names of the partition types the table shows. Only
// type 12 is FAT32 to this program; 11, 14 and 15 are unknown types here.
#include "disk/partition_table.h"

namespace {
struct TypeLabel {
    uint8_t type;
    char label[7];
};

const TypeLabel TypeLabels[] = {
    {0x00, "-NONE-"}, {0x01, "DOS12B"}, {0x02, "XENIXR"}, {0x03, "XENIXU"}, {0x04, "DOS<32"},
    {0x05, "EXTDOS"}, {0x06, "BIGDOS"}, {0x07, " HPFS "}, {0x08, " AIX  "}, {0x09, "AIX BT"},
    {0x0A, "BOOTMG"}, {0x0C, "FAT32 "}, {0x40, "VENIX "}, {0x51, "NOVELL"}, {0x52, "MICROP"},
    {0x63, "GNU HR"}, {0x64, "NOVELL"}, {0x65, "NOVELL"}, {0x75, "PC/IX "}, {0x80, "MINIX "},
    {0x81, "LINUX "}, {0x82, "LINUX "}, {0x83, "LINUX "}, {0x93, "AMOEBA"}, {0x94, "AMOEBA"},
    {0xA5, "BSD386"}, {0xB7, "BSDIfs"}, {0xB8, "BSDIsw"}, {0xC7, "SYRINX"}, {0xDB, "CP/M  "},
    {0xE1, "DOS ac"}, {0xE3, "DOS ro"}, {0xF2, "DOSsec"}, {0xFF, " BBT  "},
};
}  // namespace

const char* PartitionTypeLabel(uint8_t type)
{
    for (const TypeLabel& known : TypeLabels)
        if (known.type == type)
            return known.label;
    return " ???? ";
}
