// The carried template's bytes that the install, the loader and the boot
// rely on: the jump to the loader, the name pointer, the message table and
// what each entry prints, the file names and the signature. (Its BPB is
// the partition's own after an install; the assembly refuses a loader that
// outgrows its room and a field that moves.)
#include <gtest/gtest.h>

#include <string>

#include "bootsector/boot_template.h"
#include "layout/boot_sector.h"
#include "layout/loader.h"

namespace {

constexpr unsigned LoaderStart = 0x40, MessageTable = 0x180, LoadAddress = 0x7C00;

std::string TextAt(unsigned offset, size_t length)
{
    return std::string(reinterpret_cast<const char*>(BootTemplate) + offset, length);
}

// What the loader prints for message entry k: the text the entry selects,
// FFh going on with entry 3's text, 00h ending it.
std::string Message(unsigned k)
{
    std::string printed;
    unsigned at = MessageTable + 1 + k + BootTemplate[MessageTable + k];
    for (int guard = 0; guard < 512 && at < BootSignatureOffset; ++guard) {
        uint8_t c = BootTemplate[at++];
        if (c == 0)
            return printed;
        if (c == 0xFF)
            at = MessageTable + 1 + 3 + BootTemplate[MessageTable + 3];
        else
            printed += char(c);
    }
    return printed + " (no end)";
}

// A short jump over the parameter blocks and the name pointer, then NOP:
// the form DOS expects of a boot sector's first bytes.
TEST(BootTemplate, JumpsOverTheParameterBlocksToTheLoader)
{
    EXPECT_EQ(BootTemplate[0], 0xEB);
    EXPECT_EQ(2u + BootTemplate[1], LoaderStart);
    EXPECT_EQ(BootTemplate[2], 0x90);
    EXPECT_EQ(LoaderFirst + 2u, LoaderStart) << "the name pointer, a word, lies just before the loader";
}

// 320 bytes from the jump's target to the message table: the assembly
// fails when the code reaches the table.
TEST(BootTemplate, TheLoaderHas320BytesOfRoom) { EXPECT_EQ(MessageTable - (2u + BootTemplate[1]), 320u); }

// The pointer at 3Eh addresses, in memory at 0:7C00h, the name searched
// first; the fall-back moves it to the second name.
TEST(BootTemplate, TheNamePointerAddressesTheFirstBootFileName)
{
    unsigned pointer = BootTemplate[LoaderFirst] | BootTemplate[LoaderFirst + 1] << 8;
    EXPECT_EQ(pointer, LoadAddress + 0x1F1);
    EXPECT_EQ(TextAt(pointer - LoadAddress, 11), "WINBOOT SYS");
}

TEST(BootTemplate, HoldsTheBootFileNamesInDirectoryForm)
{
    EXPECT_EQ(TextAt(0x1F1, 11), "WINBOOT SYS");
    EXPECT_EQ(TextAt(0x1D8, 11), "IO      SYS");
    EXPECT_EQ(TextAt(0x1E3, 11), "MSDOS   SYS");
    // Where the host's --check takes the loader's names from.
    EXPECT_EQ(TemplateFirstBootName, 0x1F1);
    EXPECT_EQ(TemplateSecondBootName, 0x1D8);
    EXPECT_EQ(TemplateDosName, 0x1E3);
}

// Entries 0 and 2 select the text at 184h, entry 1 the one at 19Ah, entry 3
// the one at 1ABh that the other two go on with.
TEST(BootTemplate, EachMessageEntrySelectsItsText)
{
    const unsigned starts[4] = {0x184, 0x19A, 0x184, 0x1AB};
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(MessageTable + 1 + k + BootTemplate[MessageTable + k], starts[k]) << "entry " << k;
    const std::string change = "\r\nDatentraeger wechseln und Taste druecken\r\n";
    EXPECT_EQ(Message(0), "\r\nUngueltiges System " + change);
    EXPECT_EQ(Message(1), "\r\nE/A-Fehler    " + change);
    EXPECT_EQ(Message(2), "\r\nUngueltiges System " + change);
    EXPECT_EQ(Message(3), change);
}

TEST(BootTemplate, EndsWithTheBootSignature)
{
    EXPECT_EQ(BootTemplate[BootSignatureOffset], BootSignature0);
    EXPECT_EQ(BootTemplate[BootSignatureOffset + 1], BootSignature1);
}

}  // namespace
