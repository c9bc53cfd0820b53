// Each image's own header as a witness of the disk's geometry, read by the
// recogniser itself: the geometry the format keeps, in its own field
// order and byte order, and the header it came from, named as
// --show-geometry lists it. The formats QEMU serves are looked at here
// before any of their sectors is read.
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "platform/host/disks/geometry_witnesses.h"
#include "platform/host/images/formats.h"
#include "support/disk_image.h"

namespace {
std::string Descriptor(const std::string& createType, const std::string& ddb, const std::string& newline = "\n")
{
    std::string text = "# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\ncreateType=\"" + createType +
                       "\"\n\n# Extent description\nRW 131072 FLAT \"disk-flat.vmdk\" 0\n\n# The Disk Data Base\n"
                       "#DDB\n\nddb.virtualHWVersion = \"4\"\n" + ddb + "ddb.adapterType = \"ide\"\n";
    std::string lines;
    for (char c : text)
        lines += c == '\n' ? newline : std::string(1, c);
    return lines;
}

const std::string Physical = "ddb.geometry.cylinders = \"520\"\nddb.geometry.heads = \"16\"\n"
                             "ddb.geometry.sectors = \"63\"\n";
const std::string Bios = "ddb.geometry.biosCylinders = \"260\"\nddb.geometry.biosHeads = \"32\"\n"
                         "ddb.geometry.biosSectors = \"63\"\n";

void PutFile(const std::string& path, const std::string& text)
{
    WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A VDI header's geometry: four little-endian words each, the legacy one
// at 348 and the LCHS one at 456, read only from a header of 400 bytes
// (its size at 72).
void PutVdiGeometry(const std::string& path, uint64_t at, uint32_t cylinders, uint32_t heads, uint32_t sectors)
{
    for (uint32_t i = 0, words[4] = {cylinders, heads, sectors, 512}; i < 4; ++i)
        WriteImageLe(path, at + 4 * i, words[i]);
}

struct Sample {
    std::string name, file, create;             // create: qemu-img's arguments, or empty
    std::function<void(const std::string&)> make;
    std::string qemuFormat, header;             // the witness's name
    HostGeometry geometry;
    int cylinders;
    std::string note;                           // when it says nothing
};

class ImageHeaderWitness : public testing::Test {
protected:
    // The recogniser on the file as tessark opens it: its first sector
    // read, zeros past a short file's end.
    bool Recognise(const std::string& file, ImageFormat& format, std::string& problem)
    {
        int fd = open(host_.Path(file).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        uint8_t first[512] = {};
        off_t bytes = lseek(fd, 0, SEEK_END);
        EXPECT_GE(pread(fd, first, 512, 0), 0);
        bool recognised = RecogniseImageFormat(fd, first, host_.Path(file), uint64_t(bytes), format, problem);
        close(fd);
        return recognised;
    }
    HostCommand host_;
};

TEST_F(ImageHeaderWitness, EachFormatGivesItsOwnGeometryNamingItsHeader)
{
    if (!HostCommand::HasQemuImg())
        GTEST_SKIP() << "qemu-img is missing (Debian: qemu-utils): no sample images";
    // A descriptor beside its flat extent of 131072 sectors.
    auto text = [this](const std::string& descriptor) {
        return [this, descriptor](const std::string& path) {
            PutFile(path, descriptor);
            WriteDiskImage(host_.Path("disk-flat.vmdk"), 131072 * 512);
        };
    };
    const std::vector<Sample> samples = {
        {"VMDK descriptor, the disk's geometry", "flat.vmdk", "", text(Descriptor("monolithicFlat", Physical)), "vmdk",
         "VMDK descriptor", {16, 63}, 520, ""},
        {"VMDK descriptor, the BIOS's geometry before the disk's", "flat.vmdk", "",
         text(Descriptor("twoGbMaxExtentFlat", Physical + Bios, "\r\n")), "vmdk", "VMDK descriptor", {32, 63}, 260, ""},
        {"VMDK descriptor without one", "flat.vmdk", "", text(Descriptor("monolithicFlat", "")), "vmdk",
         "VMDK descriptor", {}, 0, "the VMDK descriptor gives no geometry"},
        {"VMDK descriptor past the BIOS", "flat.vmdk", "",
         text(Descriptor("monolithicFlat", "ddb.geometry.biosCylinders = \"65\"\nddb.geometry.biosHeads = \"256\"\n"
                                           "ddb.geometry.biosSectors = \"63\"\n")),
         "vmdk", "VMDK descriptor", {}, 65, "its geometry (256 heads, 63 sectors per track) is beyond the BIOS's"},
        // qemu-img gives a 64 MiB VMDK 130 cylinders of 16 heads and 63
        // sectors, in the descriptor it embeds at the header's sector 1.
        {"sparse VMDK, its embedded descriptor", "disk.vmdk", "-f vmdk", nullptr, "vmdk", "VMDK descriptor",
         {16, 63}, 130, ""},
        {"VDI, no geometry set", "disk.vdi", "-f vdi", nullptr, "vdi", "VDI header", {}, 0,
         "the VDI header gives no geometry"},
        {"VDI, the legacy geometry", "disk.vdi", "-f vdi",
         [](const std::string& path) { PutVdiGeometry(path, 348, 130, 16, 63); }, "vdi", "VDI header", {16, 63}, 130, ""},
        {"VDI, the LCHS geometry before the legacy one", "disk.vdi", "-f vdi",
         [](const std::string& path) {
             WriteImageLe(path, 72, 400);
             PutVdiGeometry(path, 348, 130, 16, 63);
             PutVdiGeometry(path, 456, 65, 32, 63);
         },
         "vdi", "VDI header", {32, 63}, 65, ""},
        {"VDI, an LCHS field in a header too short to hold it", "disk.vdi", "-f vdi",
         [](const std::string& path) {
             PutVdiGeometry(path, 348, 130, 16, 63);
             PutVdiGeometry(path, 456, 65, 32, 63);
         },
         "vdi", "VDI header", {16, 63}, 130, ""},
        // The footer's geometry, set as Virtual PC would (big-endian
        // cylinders, heads, sectors at 56), both copies, checksums mended.
        {"dynamic VHD", "disk.vhd", "-f vpc",
         [](const std::string& path) {
             std::string image = HostCommand::Slurp(path);
             for (size_t base : {size_t(0), image.size() - 512}) {
                 image[base + 56] = 0, image[base + 57] = char(130), image[base + 58] = 16, image[base + 59] = 63;
                 uint32_t sum = 0;
                 for (size_t i = 0; i < 512; ++i)
                     sum += i < 64 || i >= 68 ? uint8_t(image[base + i]) : 0;
                 for (int i = 0; i < 4; ++i)
                     image[base + 64 + i] = char(~sum >> 8 * (3 - i));
             }
             PutFile(path, image);
         },
         "vpc", "VHD footer", {16, 63}, 130, ""},
        {"qcow2", "disk.qcow2", "-f qcow2", nullptr, "qcow2", "image header", {}, 0, "a qcow2 image keeps no geometry"},
        {"VHDX", "disk.vhdx", "-f vhdx", nullptr, "vhdx", "image header", {}, 0, "a VHDX image keeps no geometry"},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const std::string path = host_.Path(s.file);
        std::remove(path.c_str());
        if (!s.create.empty()) {
            ASSERT_EQ(host_.Shell("qemu-img create -q " + s.create + " " + s.file + " 64M"), 0);
        }
        if (s.make)
            s.make(path);
        ImageFormat format;
        std::string problem;
        ASSERT_TRUE(Recognise(s.file, format, problem)) << problem;
        EXPECT_EQ(format.qemuFormat, s.qemuFormat);
        EXPECT_EQ(format.witness.header->name, s.header);
        EXPECT_EQ(format.witness.heads, s.geometry.heads);
        EXPECT_EQ(format.witness.sectorsPerTrack, s.geometry.sectorsPerTrack);
        EXPECT_EQ(format.witness.cylinders, s.cylinders);
        if (!s.note.empty()) {
            EXPECT_EQ(format.witness.silence, s.note);
        }
        if (s.geometry.heads) {
            EXPECT_EQ(GeometrySourceText(GeometrySource::ImageHeader, format.witness.header->name), "from the " + s.header);
        }

        // As --show-geometry lists it.
        GeometryWitnesses w;
        w.image = format.witness;
        char* listing = nullptr;
        size_t length = 0;
        FILE* out = open_memstream(&listing, &length);
        ShowGeometryWitnesses(out, w, {}, s.geometry);
        std::fclose(out);
        std::string says = s.geometry.heads ? std::to_string(s.geometry.heads) + " heads, " +
                                                  std::to_string(s.geometry.sectorsPerTrack) + " sectors per track (" +
                                                  std::to_string(s.cylinders) + " cylinders)"
                                            : "says nothing: " + s.note;
        char line[100];
        std::snprintf(line, sizeof line, "    %-20s%s\n", s.header.c_str(), says.c_str());
        EXPECT_NE(std::string(listing).find(line), std::string::npos) << listing;
        std::free(listing);
    }
}

// A descriptor of a stream-optimized disk names an extent QEMU cannot
// write: refused as the sparse stream-optimized image is.
TEST_F(ImageHeaderWitness, AStreamOptimizedDescriptorIsRefused)
{
    PutFile(host_.Path("stream.vmdk"), Descriptor("streamOptimized", Physical));
    ImageFormat format;
    std::string problem;
    EXPECT_FALSE(Recognise("stream.vmdk", format, problem));
    const std::string path = host_.Path("stream.vmdk"), sparse = host_.Path("stream-sparse.vmdk");
    EXPECT_EQ(problem, path + " is a stream-optimized VMDK image (its grains are compressed): QEMU reads it but "
                       "fails every write to it.\nConvert it to a sparse VMDK with\n  qemu-img convert -O vmdk -o "
                       "subformat=monolithicSparse " + path + " " + sparse + "\n(qemu-img is in Debian's package "
                       "qemu-utils) and give --disk " + sparse);
}
}  // namespace

namespace {
// The refusal of a header geometry the table contradicts names the header
// and what of it --geometry overrides, whichever header it is.
TEST(HeaderContradicted, NamesTheHeaderItCameFrom)
{
    struct Case {
        const ImageHeader& header;
        std::string name, word, who;
    };
    for (const Case& c : std::vector<Case>{
             {HeaderOfVmdk, "VMDK descriptor", "descriptor", "VMware gives the PC the descriptor's geometry."},
             {HeaderOfVdi, "VDI header", "header", "VirtualBox gives the PC the header's geometry."},
             {HeaderOfHdx, "HDX header", "header", "86Box gives the PC the header's geometry."},
         }) {
        SCOPED_TRACE(c.name);
        GeometryWitnesses w;
        w.image = HeaderGives(c.header, 260, 32, 63);
        w.table = {16, 63};
        EXPECT_EQ(HeaderContradicted("d.img", w, "CONTRADICTION"),
                  "the " + c.name + " of d.img gives 260 cylinders, 32 heads and 63 sectors per track, and the "
                  "partition table does not fit it: CONTRADICTION. " + c.who + " The table was made with 16 heads "
                  "and 63 sectors per track: give --geometry 16/63 to use that geometry (it overrides the " + c.word +
                  "'s), or repartition the disk under the " + c.word + "'s geometry");
    }
}
}  // namespace

namespace {
// A header of more than 1024 cylinders the table fits under none of a
// BIOS's translations: the refusal says which header, and that the
// emulator's BIOS translates it, in the header's own word.
TEST(TranslationsContradicted, NamesTheHeaderAndWhoTranslatesIt)
{
    struct Case {
        const ImageHeader& header;
        std::string name, word;
    };
    for (const Case& c : std::vector<Case>{
             {HeaderOfVmdk, "VMDK descriptor", "descriptor"},
             {HeaderOfVdi, "VDI header", "header"},
             {HeaderOfHdi, "HDI header", "header"},
         }) {
        SCOPED_TRACE(c.name);
        GeometryWitnesses w;
        w.image = HeaderGives(c.header, 4160, 16, 63);
        w.headerTranslated = BiosTranslationsOf(4160, {16, 63}, 4160 * 16 * 63);
        ASSERT_FALSE(w.headerTranslated.empty());
        w.table = {255, 63};
        const std::string problem = TranslationsContradicted("d.img", w, "CONTRADICTION");
        for (const std::string& words :
             {"the " + c.name + " of d.img gives 4160 cylinders, 16 heads and 63 sectors per track, more than int 13h "
              "can address: a BIOS gives it as ",
              "the partition table fits none of these: CONTRADICTION. The emulator that made the image takes the " +
                  c.word + "'s geometry as the drive's, and its BIOS gives the PC a translation of it. The table was "
                  "made with 255 heads and 63 sectors per track: give --geometry 255/63 to use that geometry (it "
                  "overrides the " + c.word + "'s), or repartition the disk under one of the " + c.word +
                  "'s geometries as a BIOS gives it"})
            EXPECT_NE(problem.find(words), std::string::npos) << "'" << words << "' not in: " << problem;
    }
}
}  // namespace
