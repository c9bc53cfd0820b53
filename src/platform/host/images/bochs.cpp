// Bochs' own images, which keep their sectors where their maps say and
// are refused with the bximage command that makes a flat one: growing and
// redolog images start with a text signature, sparse ones with a magic
// number. Fields are little-endian.
#include "platform/host/images/formats.h"

#include "layout/little_endian.h"

namespace {
constexpr int BochsSignature = 0x00;        // "Bochs Virtual HD Image"
constexpr int BochsType = 0x20;             // NUL-padded text, "Redolog"
constexpr int BochsSubtype = 0x30;          // NUL-padded text, "Growing"
constexpr int BochsTextSize = 16;
static_assert(BochsType + BochsTextSize == BochsSubtype, "type and subtype back to back");

// A sparse image: the magic number, the version (1 or 2), the page size
// and the number of pages, then the disk's size.
constexpr int SparseMagic = 0x00;           // 32 bits
constexpr int SparseVersion = 0x04;         // 32 bits
constexpr int SparsePageSize = 0x08;        // 32 bits
static_assert(SparseMagic + 4 == SparseVersion && SparseVersion + 4 == SparsePageSize, "words back to back");
constexpr uint32_t SparseMagicNumber = 0x02468ACE;

bool HasSignature(const uint8_t* first) { return Starts(first, "Bochs Virtual HD Image", BochsSignature); }

bool IsSparse(const uint8_t* first)
{
    uint32_t version = LittleEndian32(first + SparseVersion), page = LittleEndian32(first + SparsePageSize);
    return LittleEndian32(first + SparseMagic) == SparseMagicNumber && (version == 1 || version == 2) &&
           page >= 512 && (page & (page - 1)) == 0;
}

bool IsBochs(const ImageFile& image) { return HasSignature(image.first) || IsSparse(image.first); }

std::string Text(const uint8_t* first, int at)
{
    std::string text;
    for (int i = 0; i < BochsTextSize && first[at + i] >= ' ' && first[at + i] < 0x7F; ++i)
        text += char(first[at + i]);
    return text;
}

// "growing redolog": the subtype and the type as the header names them,
// in lower case.
std::string Kind(const uint8_t* first)
{
    std::string type = Text(first, BochsType), subtype = Text(first, BochsSubtype);
    std::string what = subtype.empty() ? type : subtype + (type.empty() ? "" : " " + type);
    for (char& c : what)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return what;
}

// bximage asks for what its options leave out, and without -q it asks
// even when they are all given; run where no one answers, it would fail.
bool UseBochs(const ImageFile& image, ImageFormat&, std::string& problem)
{
    std::string what = HasSignature(image.first) ? Kind(image.first) : "sparse", raw = RawName(image.path);
    problem = image.path + " is a Bochs " + (what.empty() ? "" : what + " ") +
              "image, not a flat disk image, and tessark changes sectors in place.\n"
              "Convert it to a flat image with\n"
              "  bximage -func=convert -imgmode=flat -q " + image.path + " " + raw + "\n"
              "(bximage is in Debian's package bximage) and give --disk " + raw +
              ": tessark works on the flat image in place";
    return false;
}
}  // namespace

const ImageFormatRow BochsFormat = {IsBochs, UseBochs};
