// --json: --list's and --show-geometry's reports as one JSON document on
// standard output, read back here with nlohmann-json as a script reads it;
// each expected value worked out from the fixture.
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"
#include "support/disk_image.h"

namespace {
using nlohmann::json;

// The whole of standard output as one document: parse() refuses anything
// before or after it. The version comes first, for a reader that stops there.
json Document(const HostCommandResult& result)
{
    // Expectations rather than assertions: an ASSERT needs a void function, and this one returns
    // the document. After a failure it still parses and returns, so the caller's own checks run on
    // whatever came out.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // rfind(text, 0) searches at position 0 alone, so a result of 0 means "starts with". The order
    // has to be checked on the raw text: json keeps an object's members sorted by key, so it is
    // lost once parsed.
    EXPECT_EQ(result.out.rfind("{\n  \"version\": 1,", 0), 0u) << result.out;
    // The false turns exceptions off: bad input gives a discarded value, and the next line reports
    // it together with the text that failed to parse.
    json document = json::parse(result.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << result.out;
    return document;
}

// A fixed VHD made by qemu-img holding the disk's sectors: its footer says
// 826/16/31 for a disk of 406 cylinders of 16/63.
void WriteFixedVhd(const HostCommand& host, const std::string& name, const DiskSpec& disk)
{
    // A failed ASSERT returns from this function alone, not from the test that called it.
    ASSERT_EQ(host.Shell("qemu-img create -q -f vpc -o subformat=fixed " + name + " " +
                         std::to_string(disk.geometry.Bytes())),
              0);
    // Opened without O_TRUNC or O_CREAT, so the size and the footer qemu-img wrote stay. A fixed
    // VHD holds the disk's bytes from offset 0 with the footer behind them, which is why a
    // sector's place in the file is simply its number times 512.
    int fd = open(host.Path(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Sectors the spec does not name keep the zeros of the new image. The number is widened to 64
    // bits before it is multiplied, since from sector 8388608 on the byte offset no longer fits 32
    // bits.
    for (const auto& [lba, sector] : disk.sectors)
        ASSERT_EQ(pwrite(fd, sector.data(), 512, off_t(uint64_t(lba) * 512)), 512);
    close(fd);
}

// Partition 0 at 63 and 1 at 20160 as Osr2Disk lays them out, 2 past the
// end of the disk by its LBA field.
DiskSpec WithPartitionPastTheEnd(const DiskGeometry& table)
{
    const Osr2Disk osr2{table};
    DiskSpec disk = osr2.Make();
    // Replaces the table alone; the boot sectors Make() laid down stay. With 406/16/63 the disk
    // has 409248 sectors, and 409696 as qemu-img rounds it, so 5000000 is past the end either way.
    disk.sectors[0] = MasterBootRecord({EntryAt(table, osr2.osr2Start, 6, 60000, true),
                                        EntryAt(table, osr2.dosStart, 6, 40000), EntryAt(table, 5000000, 6, 1000)});
    return disk;
}

// One fixture and what is expected of its listing. The work sits in functions because the list of
// cases is built when the tests are registered: files are made when a case runs, in that case's
// own HostCommand.
struct ListCase {
    const char* name;
    std::function<void(const HostCommand&)> make;   // the disk d.img or d.vhd and the backup
    std::string disk;
    // Makes the case skip, not fail, on a machine without qemu-img.
    bool needsQemuImg = false;
    std::function<void(const json&)> expect;
};

// 131040 sectors of 512 bytes. A cylinder has 16 * 63 = 1008 sectors, so partition 1's start at
// 20160 is exactly cylinder 20, head 0, sector 1.
const DiskGeometry Small{130, 16, 63};

std::vector<ListCase> ListCases()
{
    return {
        {"OSR2 disk, the new sector installed, the backup its own",
         [](const HostCommand& host) {
             const Osr2Disk osr2{Small};
             DiskSpec disk = osr2.Make();
             // The new sector takes the place of the old one but keeps its BPB and names, so the
             // expectations below still find MSWIN4.1 and the old volume label.
             disk.sectors[osr2.osr2Start] = Installed(osr2.Osr2BootSector());
             host.WriteDisk("d.img", disk);
             // The two numbers are the hard disk and the partition the backup is recorded for. It
             // holds the old sector while the disk holds the new one; they still count as one file
             // system because the bytes an install keeps are what is compared.
             WriteWholeFile(host.Path("BOOTSEC.ORI"), BackupFile(osr2.Osr2BootSector(), 0, 0));
         },
         "d.img", false,
         [](const json& d) {
             // The whole object is compared, so an extra or missing member fails too. The
             // parentheses around json{...} are needed: the preprocessor does not see braces as
             // grouping and would split the macro's arguments at the commas.
             EXPECT_EQ(d["backup"], (json{{"path", "BOOTSEC.ORI"}, {"state", "saved"},
                                          {"words", "saved from hard disk 0, partition 0"},
                                          {"hard_disk", 0}, {"partition", 0}}));
             const json& disk = d["disks"][0];
             EXPECT_EQ(disk["hard_disk"], 0);
             // 80h in decimal, as JSON has no hexadecimal numbers; the next disk would be 129.
             EXPECT_EQ(disk["bios_drive"], 128);
             EXPECT_EQ(disk["path"], "d.img");
             EXPECT_EQ(disk["geometry"], (json{{"heads", 16}, {"sectors_per_track", 63}}));
             // A null written in the document. The json here is const, so indexing it does not
             // insert a missing member as null, as it would on a non-const one.
             EXPECT_EQ(disk["conflict"], nullptr);
             const json& p0 = disk["partitions"][0];
             EXPECT_EQ(p0["number"], 0);
             EXPECT_EQ(p0["boot"], true);
             EXPECT_EQ(p0["boot_indicator"], 0x80);
             EXPECT_EQ(p0["type"], 6);
             EXPECT_EQ(p0["type_label"], "BIGDOS");
             // Under 16/63 the CHS start 0/1/1 reaches (0 * 16 + 1) * 63 + 1 - 1 = 63, the same
             // sector as the LBA field, hence chs_leads_to_it.
             EXPECT_EQ(p0["start"], (json{{"lba", 63}, {"chs", {{"cylinder", 0}, {"head", 1}, {"sector", 1}}},
                                          {"chs_reaches", 63}, {"chs_leads_to_it", true}}));
             EXPECT_EQ(p0["sectors"], 60000);
             // The name in the table's row comes from the sector the CHS start reaches,
             // boot_sector below from the one the LBA field gives. Here both are sector 63; in the
             // VHD case they part.
             EXPECT_EQ(p0["table_oem_name"], "MSWIN4.1");
             EXPECT_EQ(p0["mark"], "use");
             // Text fields keep their padding, eight characters for the file system and eleven for
             // the label, so a script has to trim them itself.
             EXPECT_EQ(p0["boot_sector"], (json{{"oem_name", "MSWIN4.1"}, {"file_system", "FAT16   "},
                                                {"volume_label", "OLD SECTOR "}, {"heads", 16},
                                                {"sectors_per_track", 63}, {"hidden_sectors", 63}}));
             EXPECT_EQ(p0["unread"], nullptr);
             EXPECT_EQ(p0["new_sector_installed"], true);
             EXPECT_EQ(p0["bpb_fits_disk"], true);
             // belongs needs both of the others: the same file system and a record for this disk
             // and partition. The next case has the record without the file system, and belongs is
             // false there.
             EXPECT_EQ(p0["backup"], (json{{"belongs", true}, {"of_its_file_system", true}, {"recorded_for_it", true}}));
             EXPECT_EQ(p0["verdict"]["code"], "installed");
             // Partition 1: DOS's own sector, of another file system than the backup's.
             const json& p1 = disk["partitions"][1];
             EXPECT_EQ(p1["boot"], false);
             EXPECT_EQ(p1["start"]["lba"], 20160);
             EXPECT_EQ(p1["start"]["chs"], (json{{"cylinder", 20}, {"head", 0}, {"sector", 1}}));
             EXPECT_EQ(p1["sectors"], 40000);
             EXPECT_EQ(p1["mark"], nullptr);
             EXPECT_EQ(p1["boot_sector"]["oem_name"], "MSDOS5.0");
             EXPECT_EQ(p1["new_sector_installed"], false);
             EXPECT_EQ(p1["backup"], (json{{"belongs", false}, {"of_its_file_system", false}, {"recorded_for_it", false}}));
             EXPECT_EQ(p1["verdict"]["code"], "not-osr2");
             EXPECT_EQ(disk["partitions"][2]["verdict"]["code"], "empty");
         }},
        {"OSR2 disk, a backup of another file system recorded for partition 0",
         [](const HostCommand& host) {
             host.WriteDisk("d.img", Osr2Disk{Small}.Make());
             // Another size: another file system than partition 0's.
             WriteWholeFile(host.Path("BOOTSEC.ORI"),
                            BackupFile(FatBootSector("MSWIN4.1", "FAT16   ", 50000, 63, Small), 0, 0));
         },
         "d.img", false,
         [](const json& d) {
             EXPECT_EQ(d["backup"]["state"], "saved");
             const json& p0 = d["disks"][0]["partitions"][0];
             EXPECT_EQ(p0["new_sector_installed"], false);
             EXPECT_EQ(p0["bpb_fits_disk"], true);
             // The record names this partition but the sizes differ, 50000 against 60000 sectors,
             // so the backup is not its own. The verdict below is still "ready": a foreign backup
             // does not change it.
             EXPECT_EQ(p0["backup"], (json{{"belongs", false}, {"of_its_file_system", false}, {"recorded_for_it", true}}));
             EXPECT_EQ(p0["mark"], "use");
             EXPECT_EQ(p0["verdict"]["code"], "ready");
         }},
        {"fixed VHD whose footer (16/31) the table (16/63) contradicts",
         [](const HostCommand& host) { WriteFixedVhd(host, "d.vhd", WithPartitionPastTheEnd({406, 16, 63})); },
         "d.vhd", true,
         [](const json& d) {
             EXPECT_EQ(d["backup"]["state"], "none");
             // Null, not 0, because 0 is a real disk number.
             EXPECT_EQ(d["backup"]["hard_disk"], nullptr);
             const json& disk = d["disks"][0];
             // The footer's geometry is used although the table speaks for 16/63; the disagreement
             // is reported in conflict and does not change the choice.
             EXPECT_EQ(disk["geometry"], (json{{"heads", 16}, {"sectors_per_track", 31}}));
             // An assertion, since get<std::string>() on a null would throw in the next line.
             ASSERT_TRUE(disk["conflict"].is_string());
             EXPECT_EQ(disk["conflict"].get<std::string>().rfind("the partition table does not fit the geometry used", 0), 0u);
             // Read where it lies, so its own BPB: 16/63, which is not 16/31.
             const json& p0 = disk["partitions"][0];
             EXPECT_EQ(p0["boot_sector"]["heads"], 16);
             EXPECT_EQ(p0["boot_sector"]["sectors_per_track"], 63);
             EXPECT_EQ(p0["bpb_fits_disk"], false);
             // Cylinder 0, head 1, sector 1 under 16/31: sector 31, not 63.
             EXPECT_EQ(p0["start"]["chs_reaches"], 31);
             EXPECT_EQ(p0["start"]["chs_leads_to_it"], false);
             // The sector itself is an OSR2 one that would otherwise be "ready"; a CHS start that
             // leads elsewhere takes precedence.
             EXPECT_EQ(p0["verdict"]["code"], "chs-start-elsewhere");
             // The table's row read sector 31, all zeros: eight blanks, no mark.
             EXPECT_EQ(p0["table_oem_name"], "        ");
             EXPECT_EQ(p0["mark"], nullptr);
             // Cylinder 20, head 0, sector 1 under 16/31: 20 * 16 * 31.
             EXPECT_EQ(disk["partitions"][1]["start"]["chs_reaches"], 9920);
             const json& p2 = disk["partitions"][2];
             EXPECT_EQ(p2["boot_sector"], nullptr);
             EXPECT_EQ(p2["unread"], "lies past the end of the disk");
             // Null means that no sector was there to judge, where false would say one was read
             // and is not the new one.
             EXPECT_EQ(p2["new_sector_installed"], nullptr);
             EXPECT_EQ(p2["verdict"]["code"], "unreadable");
         }},
        {"an empty partition table",
         [](const HostCommand& host) {
             DiskSpec disk;
             disk.geometry = Small;
             disk.sectors[0] = MasterBootRecord({});
             host.WriteDisk("d.img", disk);
         },
         "d.img", false,
         [](const json& d) {
             const json& partitions = d["disks"][0]["partitions"];
             // Four rows even for an empty table. Asserted before the loop, because indexing a
             // const array past its end is undefined.
             ASSERT_EQ(partitions.size(), 4u);
             for (int i = 0; i < 4; ++i) {
                 SCOPED_TRACE(i);
                 EXPECT_EQ(partitions[i]["number"], i);
                 EXPECT_EQ(partitions[i]["type"], 0);
                 EXPECT_EQ(partitions[i]["type_label"], "-NONE-");
                 // An empty string, since nothing is read for an unused entry. A sector of zeros
                 // that was read gives eight blanks instead, as in the VHD case.
                 EXPECT_EQ(partitions[i]["table_oem_name"], "");
                 EXPECT_EQ(partitions[i]["boot_sector"], nullptr);
                 EXPECT_EQ(partitions[i]["bpb_fits_disk"], nullptr);
                 EXPECT_EQ(partitions[i]["backup"], nullptr);
                 EXPECT_EQ(partitions[i]["verdict"]["code"], "empty");
             }
         }},
        {"a Linux partition without a boot sector, a FAT one named in code page 437",
         [](const HostCommand& host) {
             DiskSpec disk;
             disk.geometry = Small;
             // Nothing is put at sector 63, so the Linux partition's first sector is zeros and has
             // no signature.
             disk.sectors[0] = MasterBootRecord({EntryAt(Small, 63, 0x83, 20000), EntryAt(Small, 20160, 6, 40000)});
             // 81h is ü and E1h ß in code page 437.
             disk.sectors[20160] = FatBootSector("GR\x81N\xE1", "FAT16   ", 40000, 20160, Small);
             host.WriteDisk("d.img", disk);
         },
         "d.img", false,
         [](const json& d) {
             const json& p0 = d["disks"][0]["partitions"][0];
             EXPECT_EQ(p0["type"], 0x83);
             EXPECT_EQ(p0["type_label"], "LINUX ");
             EXPECT_EQ(p0["boot_sector"], nullptr);
             EXPECT_EQ(p0["unread"], "no 55h AAh signature");
             EXPECT_EQ(p0["new_sector_installed"], nullptr);
             // A code of its own: the sector could be read, unlike "unreadable", and the entry is
             // in use, unlike "empty".
             EXPECT_EQ(p0["verdict"]["code"], "no-boot-sector");
             const json& p1 = d["disks"][0]["partitions"][1];
             // Each code page byte has become one character, padded to eight. Copied raw, 81h
             // would not be valid UTF-8 and parsing would already have failed.
             EXPECT_EQ(p1["table_oem_name"], "GR\u00fcN\u00df   ");
             EXPECT_EQ(p1["boot_sector"]["oem_name"], "GR\u00fcN\u00df   ");
             EXPECT_EQ(p1["mark"], nullptr);
             EXPECT_EQ(p1["verdict"]["code"], "not-osr2");
         }},
    };
}

// Found by googletest through the argument's namespace, so it has to stay beside ListCase; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListJson : public testing::TestWithParam<ListCase> {};

TEST_P(ListJson, EachFieldAsTheFixtureHasIt)
{
    const ListCase& c = GetParam();
    if (c.needsQemuImg && !HostCommand::HasQemuImg())
        GTEST_SKIP() << "qemu-img is missing (Debian: qemu-utils): no fixed VHD";
    HostCommand host;
    c.make(host);
    json document = Document(host.Run("--list --json --disk " + c.disk));
    EXPECT_EQ(document["version"], 1);
    // Asserted because the expect functions index disks[0] unchecked.
    ASSERT_EQ(document["disks"].size(), 1u);
    c.expect(document);
    // In a locale without UTF-8 the words turn ASCII; the document stays UTF-8.
    ASSERT_EQ(host.Shell("LC_ALL=C LANG=C " TESSARK_HOST_BINARY " --list --json --disk " + c.disk + " >c.json"), 0);
    EXPECT_EQ(json::parse(HostCommand::Slurp(host.Path("c.json"))), document);
}

// Numbered names, because a test name may hold only letters, digits and underscores, and the
// cases' own names have blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Fixtures, ListJson, testing::ValuesIn(ListCases()),
                         [](const testing::TestParamInfo<ListCase>& info) { return "Case" + std::to_string(info.index); });

// --show-geometry --json: the geometry in use, where it came from, and each
// witness with what it says or why it says nothing.
TEST(ShowGeometryJson, ARawImageByItsTableAndByAGeometryGiven)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{Small}.Make());
    json byTable = Document(host.Run("--show-geometry --json --disk d.img"));
    const json& disk = byTable["disks"][0];
    EXPECT_EQ(disk["path"], "d.img");
    EXPECT_EQ(disk["bytes"], 130 * 16 * 63 * 512);
    EXPECT_EQ(disk["sectors"], 130 * 16 * 63);
    EXPECT_EQ(disk["format"], "raw");
    EXPECT_EQ(disk["through_qemu_nbd"], false);
    EXPECT_EQ(disk["geometry"],
              (json{{"cylinders", 130}, {"heads", 16}, {"sectors_per_track", 63}, {"past_cylinder_1024", false}}));
    EXPECT_EQ(disk["source"], (json{{"kind", "partition-table"}, {"translated", false}, {"words", "from the partition table"}}));
    EXPECT_EQ(disk["conflict"], nullptr);
    // json reads a braced list of pairs that each begin with a string as an object.
    const json sixteen = {{"heads", 16}, {"sectors_per_track", 63}};
    // The outer list holds objects, so it becomes an array and the order counts: the geometry
    // given, the image's header, the table, then the BPBs by partition. A silent witness stays in
    // the list with says and agrees null and the reason in silence. json::array() is spelled out
    // because empty braces would not make an array.
    EXPECT_EQ(disk["witnesses"],
              (json{{{"witness", "--geometry"}, {"kind", "given"}, {"says", nullptr}, {"silence", "not given"},
                     {"agrees", nullptr}},
                    {{"witness", "image header"}, {"kind", "header"}, {"says", nullptr},
                     {"silence", "none found (looked for a VHD footer and a VDI, VMDK, HDI or HDX header)"},
                     {"agrees", nullptr}, {"cylinders", nullptr}, {"translations", json::array()}},
                    {{"witness", "partition table"}, {"kind", "partition-table"}, {"says", sixteen}, {"silence", nullptr},
                     {"agrees", true}},
                    {{"witness", "BPB of partition 0"}, {"kind", "bpb"}, {"says", sixteen}, {"silence", nullptr},
                     {"agrees", true}, {"partition", 0}, {"sector", 63}},
                    {{"witness", "BPB of partition 1"}, {"kind", "bpb"}, {"says", sixteen}, {"silence", nullptr},
                     {"agrees", true}, {"partition", 1}, {"sector", 20160}}}));

    // 64/32 given: used, and every other witness disagrees.
    json given = Document(host.Run("--show-geometry --json --disk d.img --geometry 64/32"));
    const json& g = given["disks"][0];
    // 131040 / 2048 rounds down to 63 cylinders; the 2016 sectors left over do not make another
    // one.
    EXPECT_EQ(g["geometry"],
              (json{{"cylinders", 130 * 16 * 63 / (64 * 32)}, {"heads", 64}, {"sectors_per_track", 32},
                    {"past_cylinder_1024", false}}));
    EXPECT_EQ(g["source"]["kind"], "given");
    EXPECT_TRUE(g["conflict"].is_string());
    EXPECT_EQ(g["witnesses"][0]["says"], (json{{"heads", 64}, {"sectors_per_track", 32}}));
    EXPECT_EQ(g["witnesses"][0]["agrees"], true);
    // Index 1 is left out: a raw image has no header, so that witness is silent and its agrees is
    // null, not false.
    for (int i : {2, 3, 4})
        EXPECT_EQ(g["witnesses"][i]["agrees"], false) << i;
}

TEST(ShowGeometryJson, AFixedVhdByItsFooter)
{
    if (!HostCommand::HasQemuImg())
        GTEST_SKIP() << "qemu-img is missing (Debian: qemu-utils): no fixed VHD";
    HostCommand host;
    WriteFixedVhd(host, "d.vhd", WithPartitionPastTheEnd({406, 16, 63}));
    // A copy, not a reference: the document is a temporary that is gone at the end of this
    // statement.
    const json disk = Document(host.Run("--show-geometry --json --disk d.vhd"))["disks"][0];
    EXPECT_EQ(disk["format"], "vhd-fixed");
    // qemu-img makes the disk the footer's 826 x 16 x 31 sectors.
    EXPECT_EQ(disk["sectors"], 826 * 16 * 31);
    EXPECT_EQ(disk["geometry"],
              (json{{"cylinders", 826}, {"heads", 16}, {"sectors_per_track", 31}, {"past_cylinder_1024", false}}));
    EXPECT_EQ(disk["source"], (json{{"kind", "vhd-footer"}, {"translated", false}, {"words", "from the VHD footer"}}));
    EXPECT_TRUE(disk["conflict"].is_string());
    const json& w = disk["witnesses"];
    // Six: the geometry given, the footer, the table and one BPB for each of the three entries in
    // use, the unreadable one included. Asserted before w[5] is indexed.
    ASSERT_EQ(w.size(), 6u) << w;
    EXPECT_EQ(w[1], (json{{"witness", "VHD footer"}, {"kind", "header"},
                          {"says", {{"heads", 16}, {"sectors_per_track", 31}}}, {"silence", nullptr},
                          {"agrees", true}, {"cylinders", 826}, {"translations", json::array()}}));
    // What the entries bear out: 0/1/1 at sector 63 gives 63 sectors per track, and 20/0/1 at
    // 20160 gives 20160 / 20 / 63 = 16 heads.
    EXPECT_EQ(w[2]["says"], (json{{"heads", 16}, {"sectors_per_track", 63}}));
    EXPECT_EQ(w[2]["agrees"], false);
    EXPECT_EQ(w[3]["agrees"], false);
    EXPECT_EQ(w[5], (json{{"witness", "BPB of partition 2"}, {"kind", "bpb"}, {"says", nullptr},
                          {"silence", "its first sector, sector 5000000, lies past the end of the disk"},
                          {"agrees", nullptr}, {"partition", 2}, {"sector", 5000000}}));
}

// A script lists a folder of images, one document each, and tells from
// them which carry the new sector.
TEST(ListJsonScript, ListsEachImageOfAFolder)
{
    HostCommand host;
    const Osr2Disk osr2{Small};
    DiskSpec installed = osr2.Make();
    installed.sectors[osr2.osr2Start] = Installed(osr2.Osr2BootSector());
    host.WriteDisk("a.img", installed);
    host.WriteDisk("b.img", osr2.Make());
    DiskSpec empty;
    empty.geometry = Small;
    empty.sectors[0] = MasterBootRecord({});
    host.WriteDisk("c.img", empty);
    // Without "|| exit 1" the loop would return the status of the last image alone, and an earlier
    // failure would pass unseen.
    ASSERT_EQ(host.Shell("for image in *.img; do " TESSARK_HOST_BINARY
                         " --disk \"$image\" --list --json >\"$image.json\" || exit 1; done"),
              0);
    struct Expected {
        const char* image;
        const char* verdict;   // partition 0's
    };
    for (const Expected& e : {Expected{"a.img", "installed"}, Expected{"b.img", "ready"}, Expected{"c.img", "empty"}}) {
        SCOPED_TRACE(e.image);
        json document = json::parse(HostCommand::Slurp(host.Path(std::string(e.image) + ".json")));
        EXPECT_EQ(document["version"], 1);
        // The path comes back as the script gave it. Comparing json with a const char* compares
        // the text, not the pointer.
        EXPECT_EQ(document["disks"][0]["path"], e.image);
        EXPECT_EQ(document["disks"][0]["partitions"][0]["verdict"]["code"], e.verdict);
    }
}

// --json changes only the form of --list's, --show-geometry's and --check's output:
// anything else is refused as a host option, and a failure is the one
// without --json, on standard error, with nothing on standard output.
TEST(ListJson, RefusedWithoutAReportAndFailsAsTheWordsDo)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{Small}.Make());
    // No report asked for, in three forms: a plain run, a dry run and an unattended one. The keys
    // passed are those that carry an install through, so a run that wrongly went on would not
    // stall waiting for input.
    for (const char* words : {"--json --disk d.img", "--disk d.img --dry-run --json", "--json --yes --disk d.img"}) {
        SCOPED_TRACE(words);
        HostCommandResult result = host.Run(words, "c\nyy");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tessark: --json only goes with --list, --show-geometry or --check\n");
    }
    ASSERT_EQ(host.Shell("mkdir folder && : >empty.img"), 0);
    // A name that does not exist, a directory and a file of no bytes.
    for (const char* disk : {"missing.img", "folder", "empty.img"})
        for (const char* report : {"--list", "--show-geometry"}) {
            SCOPED_TRACE(std::string(disk) + " " + report);
            // The run without --json is the yardstick, so the messages are not repeated here; its
            // nonzero exit code is checked so that two successes cannot pass as agreement.
            HostCommandResult words = host.Run(std::string(report) + " --disk " + disk);
            // This variable hides the type json for the rest of the loop body.
            HostCommandResult json = host.Run(std::string(report) + " --json --disk " + disk);
            EXPECT_NE(words.exitCode, 0);
            EXPECT_EQ(json.exitCode, words.exitCode);
            EXPECT_EQ(json.err, words.err);
            EXPECT_EQ(json.out, "");
        }
}
}  // namespace
