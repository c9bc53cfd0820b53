// --check: the partition --yes would take, its root directory and files
// read as the loader and Windows 95 read them, and what a dual boot still
// lacks, with the fix for each piece.
#include "platform/host/cli/check.h"

#include <algorithm>
#include <cstring>
#include "layout/directory_entry.h"
#include "layout/little_endian.h"
#include "layout/loader.h"
#include "layout/master_boot_record.h"
#include "platform/host/cli/check_json.h"
#include "platform/host/cli/fat16_files.h"
#include "platform/host/disks/disks.h"
#include "platform/host/terminal/page.h"
#include "platform/host/terminal/cp437.h"
#include "platform/platform.h"

namespace {
// Builds one CheckReport for a partition of the first hard disk and prints it as text or JSON.
// CheckHostPartition settles which partition is meant, opens it as FAT16, and passes the same
// report through the boot file, options file and DOS file steps. The boot file step must come
// first: it sets `switched`, which decides the names the later steps look for and the wording of
// the fixes. A step returns false only when the disk or a file cannot be read through; a missing
// or unfit file is a finding, kept in the report. FindProblems then turns the findings into
// problems, and an empty problem list is what makes the partition ready.
constexpr uint8_t HardDisk = 0, Drive = 0x80 + HardDisk;
// Windows 95's MSDOS.SYS is a text of some 1,700 bytes; more than this is no MSDOS.SYS of its.
constexpr uint32_t OptionsFileLimit = 65536;

// The names of the two DOS sets. The loader's names come from the
// template; Windows 95 Setup keeps the old DOS's files under .DOS, and a
// start of the previous version puts Windows 95's aside under .W40.
std::string TemplateName(uint16_t offset) { return DottedName(reinterpret_cast<const char*>(CarriedBootSector() + offset)); }
// The carried boot sector holds its names in directory form, 11 bytes without a dot; the report
// shows them dotted.
std::string WinbootSys() { return TemplateName(TemplateFirstBootName); }
std::string IoSys() { return TemplateName(TemplateSecondBootName); }
std::string MsdosSys() { return TemplateName(TemplateDosName); }
const char CommandCom[] = "COMMAND.COM", AutoexecBat[] = "AUTOEXEC.BAT", ConfigSys[] = "CONFIG.SYS";
const char KeptExtension[] = "DOS", PutAsideExtension[] = "W40";
// Keeps the name up to and including its dot, so MSDOS.SYS with W40 becomes MSDOS.W40. The name
// must have a dot: without one, find gives npos, npos + 1 wraps to 0, and only the extension is
// left.
std::string Renamed(const std::string& name, const char* extension) { return name.substr(0, name.find('.') + 1) + extension; }

// Changes a to z only, whatever the locale; other bytes stay as they are.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Takes off spaces and tabs but not a carriage return, which is why CheckOptionsFile trims a line
// twice.
std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    // A blank text has no first character to keep, and substr from npos would throw.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The return value tells whether the root directory could be read, `present` whether the file is
// there. `present` is written only on success, and a directory or volume label of that name counts
// as absent.
bool Present(const Fat16Partition& fs, const std::string& name, std::string& problem, bool& present)
{
    RootEntry entry;
    if (!SearchRoot(fs, DirectoryName(name).c_str(), entry, problem))
        return false;
    present = IsFileEntry(entry);
    return true;
}

// The sector's cylinder as the loader addresses it with the BPB's geometry;
// false when that geometry is none int 13h can take.
bool LoaderCylinder(const Fat16Partition& fs, uint32_t absolute, uint32_t& cylinder)
{
    // The zero tests keep the divisions below from dividing by zero. On this return `cylinder` is
    // left as the caller had it.
    if (fs.heads == 0 || fs.sectorsPerTrack == 0 || fs.heads > LoaderHeads || fs.sectorsPerTrack > LoaderSectorsPerTrack)
        return false;
    // Whole tracks first, then whole cylinders: sector 1,000,000 at 255 heads and 63 sectors is
    // track 15,873, which is cylinder 62.
    cylinder = absolute / fs.sectorsPerTrack / fs.heads;
    // The cylinder is stored even when it is too high, so that the report can name it.
    return cylinder < LoaderCylinders;
}

// The loader's search and test: WINBOOT.SYS, else IO.SYS; first cluster
// 2 or more; its first four sectors, one after the other, "MZ" and "BJ".
bool CheckBootFile(const Fat16Partition& fs, CheckReport& r, std::string& problem)
{
    RootEntry entry;
    // Searches with the template's raw 11 bytes, the form SearchRoot compares, so no conversion is
    // needed.
    if (!SearchRoot(fs, reinterpret_cast<const char*>(CarriedBootSector() + TemplateFirstBootName), entry, problem))
        return false;
    r.rootLastSector = entry.lastSectorRead;
    // One entry with this name decides the whole report's view: which files are Windows 95's,
    // which are the old DOS's, and under which names each set is expected.
    r.switched = entry.found;
    if (entry.found)
        r.bootFile = WinbootSys();
    else {
        if (!SearchRoot(fs, reinterpret_cast<const char*>(CarriedBootSector() + TemplateSecondBootName), entry, problem))
            return false;
        // The two searches may stop at different sectors. The second can find its file early while
        // the first had to go on to the directory's end, so the further of the two counts for the
        // reach.
        r.rootLastSector = std::max(r.rootLastSector, entry.lastSectorRead);
        if (entry.found)
            r.bootFile = IoSys();
    }
    // Counts from the BPB's hidden sectors, not from the partition table's start, because that is
    // the sum the loader works with. The two differ when the BPB does not fit the disk.
    r.rootReachable = LoaderCylinder(fs, fs.hiddenSectors + r.rootLastSector, r.rootLastCylinder);
    if (!entry.found)
        return true;
    uint16_t cluster = LittleEndian16(entry.bytes + EntryFirstCluster);
    // Clusters are numbered from 2, so a smaller number has no sector, and ClusterSector's
    // subtraction would go below zero. bootFileFirstSector stays 0 here, which the reports take as
    // a place never worked out.
    if (cluster < FirstDataCluster) {
        r.bootFileFailure = "its first cluster is " + std::to_string(cluster) + ", below 2";
        return true;
    }
    uint32_t first = ClusterSector(fs, cluster);
    r.bootFileFirstSector = fs.hiddenSectors + first;
    // The last of the loaded sectors decides: if the file starts at sector 1000 and four are read,
    // the test is made on sector 1003.
    r.bootFileReachable = LoaderCylinder(fs, r.bootFileFirstSector + LoaderFileSectors - 1, r.bootFileLastCylinder);
    uint8_t loaded[LoaderFileSectors][512];
    std::string why;
    // Reads with a text of its own, `why`, since a failure here is a finding about the boot file
    // and does not end the check as an unreadable root directory does.
    for (uint8_t n = 0; n < LoaderFileSectors; ++n)
        if (!ReadPartitionSector(fs, first + n, loaded[n], why)) {
            r.bootFileFailure = "its first " + std::to_string(LoaderFileSectors) + " sectors cannot be read: " + why;
            return true;
        }
    // The rows of the array lie one after the other in memory, so the second mark's offset can be
    // counted from the first row on into the next.
    const uint8_t* bytes = &loaded[0][0];
    if (std::memcmp(bytes, LoaderFirstMark, 2) != 0)
        r.bootFileFailure = std::string("no \"") + LoaderFirstMark + "\" at its start";
    else if (std::memcmp(bytes + LoaderSecondMarkOffset, LoaderSecondMark, 2) != 0)
        r.bootFileFailure = std::string("no \"") + LoaderSecondMark + "\" at byte " + std::to_string(LoaderSecondMarkOffset);
    // Set only here, so each early return above leaves the file as not passing.
    r.bootFilePasses = r.bootFileFailure.empty();
    return true;
}

// Windows 95's MSDOS.SYS is an INI text of [Paths] and [Options]; DOS's is
// a binary file. Of [Options], BootMulti and BootGUI.
bool CheckOptionsFile(const Fat16Partition& fs, CheckReport& r, std::string& problem)
{
    // After a switch the plain MSDOS.SYS belongs to the old DOS, so Windows 95's options are
    // looked for in MSDOS.W40.
    r.optionsFile = r.switched ? Renamed(MsdosSys(), PutAsideExtension) : MsdosSys();
    RootEntry entry;
    if (!SearchRoot(fs, DirectoryName(r.optionsFile).c_str(), entry, problem))
        return false;
    r.optionsFilePresent = IsFileEntry(entry);
    std::vector<uint8_t> bytes;
    // A missing file ends the step with success, as there is nothing to parse; a file that is
    // there but cannot be read ends the whole check. A file longer than the limit is read up to
    // the limit only.
    if (!r.optionsFilePresent || !ReadFileBytes(fs, entry, OptionsFileLimit, bytes, problem))
        return r.optionsFilePresent ? false : true;
    // An empty file is not taken for text, so it is reported like a binary one.
    bool text = !bytes.empty(), sectioned = false;
    // One control byte other than tab, CR, LF or 1Ah, DOS's end-of-file mark, makes the file
    // binary. Bytes from 80h up are allowed, as DOS code pages use them for letters.
    for (uint8_t byte : bytes)
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n' && byte != 0x1A)
            text = false;
    std::string section, line;
    std::string all(bytes.begin(), bytes.end());
    // Not entered for a binary file, so no option is ever taken from one.
    for (size_t at = 0; text && at < all.size();) {
        size_t end = all.find('\n', at);
        line = Trim(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // The last line may lack its line feed; `at` then goes to the end of the text, which ends
        // the loop.
        at = end == std::string::npos ? all.size() : end + 1;
        // Trim stops at the carriage return, so blanks before it are still there once it is
        // removed: "BootMulti=1 " and CR needs this second trim to give "BootMulti=1".
        if (!line.empty() && line.back() == '\r')
            line = Trim(line.substr(0, line.size() - 1));
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = Upper(Trim(line.substr(1, line.size() - 2)));
            // Either section is enough to know the file as Windows 95's, but options are taken
            // from [Options] only.
            sectioned |= section == "OPTIONS" || section == "PATHS";
            r.hasOptionsSection |= section == "OPTIONS";
            continue;
        }
        size_t equals = line.find('=');
        // Skips lines of other sections, comments that begin with a semicolon, and lines that set
        // nothing.
        if (section != "OPTIONS" || line.empty() || line[0] == ';' || equals == std::string::npos)
            continue;
        // Keys are compared without regard to case and with blanks around the equals sign dropped:
        // "bootmulti = 1" gives BOOTMULTI and "1". When a key comes twice, the later line wins.
        std::string key = Upper(Trim(line.substr(0, equals))), value = Trim(line.substr(equals + 1));
        if (key == "BOOTMULTI")
            r.bootMulti = value;
        else if (key == "BOOTGUI")
            r.bootGui = value;
    }
    // Plain text without one of the two sections is not accepted either.
    r.optionsFileText = text && sectioned;
    return true;
}

bool CheckDosFiles(const Fat16Partition& fs, CheckReport& r, std::string& problem)
{
    std::vector<std::string> windows95, oldDos;
    if (r.switched) {
        // The order in both lists carries meaning: FindProblems requires the first three names of
        // each, and WriteText takes the second old DOS file for MSDOS.SYS. Put a new name at the
        // end unless it must be required too.
        windows95 = {WinbootSys(), Renamed(MsdosSys(), PutAsideExtension), Renamed(CommandCom, PutAsideExtension)};
        oldDos = {IoSys(), MsdosSys(), CommandCom};
    } else {
        windows95 = {IoSys(), MsdosSys(), CommandCom};
        oldDos = {Renamed(IoSys(), KeptExtension), Renamed(MsdosSys(), KeptExtension), Renamed(CommandCom, KeptExtension),
                  Renamed(AutoexecBat, KeptExtension), Renamed(ConfigSys, KeptExtension)};
    }
    // Pairs each name list with its report field, so both sets are filled by the same loop and
    // keep the lists' order.
    for (auto [names, files] : {std::pair{&windows95, &r.windows95Files}, std::pair{&oldDos, &r.oldDosFiles}})
        for (const std::string& name : *names) {
            CheckedFile file{name};
            if (!Present(fs, name, problem, file.present))
                return false;
            files->push_back(file);
        }
    return true;
}

// Names parted by commas, as in "IO.DOS, MSDOS.DOS"; an empty list gives an empty text.
std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The files of a set that must be there (AUTOEXEC.DOS and CONFIG.DOS need not).
std::vector<std::string> Missing(const std::vector<CheckedFile>& files, size_t required)
{
    std::vector<std::string> names;
    // `required` counts from the front of the list: with 3, the fourth and fifth of the old DOS's
    // files may be absent without a word. A list shorter than that is no error.
    for (size_t n = 0; n < files.size() && n < required; ++n)
        if (!files[n].present)
            names.push_back(files[n].name);
    return names;
}

// Each problem is added in a fixed order, which the verdict and the JSON keep. Within an else-if
// chain only the first finding is told, since the later ones mean nothing before it is put right:
// BootMulti is not judged while the options file is missing or binary.
void FindProblems(CheckReport& r)
{
    auto add = [&r](const char* piece, const std::string& what, const std::string& fix) {
        r.problems.push_back({piece, what, fix});
    };
    if (!r.newSectorInstalled)
        add("new_boot_sector", "the new boot sector is not installed",
            "install it (tessark --disk " + r.disk + ", or TESSARK on the PC)");
    if (!r.bpbFitsDisk)
        add("bpb_geometry",
            "the BPB's geometry (" + std::to_string(r.bpbHeads) + "/" + std::to_string(r.bpbSectorsPerTrack) +
                ", hidden sectors " + std::to_string(r.bpbHiddenSectors) + ") is not the disk's (" +
                std::to_string(r.diskHeads) + "/" + std::to_string(r.diskSectorsPerTrack) + ", partition at sector " +
                std::to_string(r.start) + "): the loader would read other sectors",
            "boot the disk with the geometry its partition was formatted for (tessark --show-geometry)");
    if (r.bootFile.empty())
        add("boot_file", "the root directory holds neither " + WinbootSys() + " nor " + IoSys(),
            "copy Windows 95's " + IoSys() + " to the root directory");
    else if (!r.bootFilePasses)
        add("boot_file", r.bootFile + " fails the loader's test (" + r.bootFileFailure + "): the PC stops with \"Ungueltiges System\"",
            r.switched ? "put Windows 95's " + IoSys() + " there as " + WinbootSys() + ", or delete " + WinbootSys() +
                             " when Windows 95 was started last (the loader does not fall back to " + IoSys() + ")"
                       : "copy Windows 95's " + IoSys() + " to the root directory");
    // When the root directory is out of reach it is named rather than the boot file, as the loader
    // has to find the entry there before it can load the file.
    if (!r.bootFile.empty() && (!r.rootReachable || !r.bootFileReachable))
        add("reach",
            std::string(!r.rootReachable ? "the root directory" : r.bootFile) + " lies at cylinder " +
                std::to_string(!r.rootReachable ? r.rootLastCylinder : r.bootFileLastCylinder) +
                " under the BPB's geometry, past the 1024 the loader reaches",
            "the partition's root directory and boot file must lie below cylinder 1024 (the first 8 GB at 255/63)");
    else if (r.bootFile.empty() && !r.rootReachable)
        add("reach", "the root directory lies at cylinder " + std::to_string(r.rootLastCylinder) +
                         " under the BPB's geometry, past the 1024 the loader reaches",
            "the partition's root directory must lie below cylinder 1024 (the first 8 GB at 255/63)");
    // Empty when the file has its usual name; a reader who sees MSDOS.W40 is told whose file it
    // is.
    std::string where = r.optionsFile == MsdosSys() ? "" : " (Windows 95's MSDOS.SYS, put aside)";
    if (!r.optionsFilePresent)
        add("msdos_sys", r.optionsFile + where + " is missing",
            "put Windows 95's text " + MsdosSys() + " back" + (r.switched ? " as " + r.optionsFile : ""));
    else if (!r.optionsFileText)
        add("msdos_sys", r.optionsFile + where + " is a binary DOS file, not Windows 95's text form",
            "put Windows 95's text " + MsdosSys() + " back" + (r.switched ? " as " + r.optionsFile : "") +
                " (DOS 6.xx's belongs in " + Renamed(MsdosSys(), KeptExtension) + ")");
    else if (r.bootMulti != "1")
        add("boot_multi",
            r.bootMulti.empty() ? "[Options] of " + r.optionsFile + " does not set BootMulti (it is 0 then)"
                                : "[Options] of " + r.optionsFile + " says BootMulti=" + r.bootMulti,
            "set BootMulti=1 in [Options] of " + r.optionsFile);
    // Three files of each set are required: the system file, MSDOS and COMMAND.COM under their
    // current names.
    std::vector<std::string> windows95 = Missing(r.windows95Files, 3), oldDos = Missing(r.oldDosFiles, 3);
    // The boot file and the options file are told above.
    windows95.erase(std::remove_if(windows95.begin(), windows95.end(),
                                   [&r](const std::string& n) { return n == r.bootFile || n == r.optionsFile ||
                                                                       (r.bootFile.empty() && n == IoSys()); }),
                    windows95.end());
    if (!windows95.empty())
        add("windows95_files", "Windows 95's " + Join(windows95) + (windows95.size() == 1 ? " is" : " are") + " missing",
            r.switched ? "put Windows 95's files back under these names" : "copy Windows 95's " + Join(windows95) + " back");
    if (!oldDos.empty()) {
        // The fix must name the files as DOS 6.xx has them, not as they are kept: IO.DOS is copied
        // from IO.SYS. After a switch the missing names are already the DOS's own and pass through
        // unchanged.
        std::vector<std::string> sources;
        for (const std::string& name : oldDos)
            sources.push_back(name == Renamed(IoSys(), KeptExtension)      ? IoSys()
                              : name == Renamed(MsdosSys(), KeptExtension) ? MsdosSys()
                              : name == Renamed(CommandCom, KeptExtension) ? CommandCom
                                                                           : name);
        add("old_dos_files", "the old DOS's " + Join(oldDos) + (oldDos.size() == 1 ? " is" : " are") + " missing",
            r.switched ? "put DOS 6.xx's " + Join(sources) + " back in the root directory"
                       : "copy DOS 6.xx's " + Join(sources) + " to " + Join(oldDos) + " (TESSARK.DOC, section 4)");
    }
}

void WriteText(FILE* out, const CheckReport& r)
{
    std::fprintf(out, "hard disk %d (BIOS drive %02Xh): %s\n", r.hardDisk, 0x80 + r.hardDisk, r.disk.c_str());
    // The range includes its last sector, hence the minus one: a start of 63 and 1000 sectors
    // print as 63-1062.
    std::fprintf(out, "partition %d (%s): OEM name %s, FAT16, sectors %u-%u\n", r.partition,
                 r.proposed ? "the one the dialogue proposes" : "--partition", r.oemName.c_str(), unsigned(r.start),
                 unsigned(r.start + r.sectors - 1));
    std::fprintf(out, "  new boot sector: %s\n", r.newSectorInstalled ? "installed" : "not installed");
    std::fprintf(out, "  BPB:             %u/%u, hidden sectors %u: %s the disk (%d/%d, partition at sector %u)\n",
                 r.bpbHeads, r.bpbSectorsPerTrack, unsigned(r.bpbHiddenSectors), r.bpbFitsDisk ? "fits" : "does not fit",
                 r.diskHeads, r.diskSectorsPerTrack, unsigned(r.start));
    // The temporary strings built for the arguments live until the fprintf call has returned, so
    // their c_str pointers hold while it prints.
    if (r.bootFile.empty())
        std::fprintf(out, "  boot file:       none: the root holds neither %s nor %s\n", WinbootSys().c_str(), IoSys().c_str());
    else
        std::fprintf(out, "  boot file:       %s (%s): %s\n", r.bootFile.c_str(),
                     r.switched ? "the root holds it" : ("the root holds no " + WinbootSys()).c_str(),
                     r.bootFilePasses ? "passes the loader's test (\"MZ\" at its start, \"BJ\" at byte 512)"
                                      : ("fails the loader's test: " + r.bootFileFailure).c_str());
    std::string options = !r.optionsFilePresent ? "missing"
                          : !r.optionsFileText  ? "a binary DOS file, not Windows 95's text form"
                                                : "Windows 95's text form; [Options]: BootMulti=" +
                                                     (r.bootMulti.empty() ? "(not set)" : r.bootMulti) + ", BootGUI=" +
                                                     (r.bootGui.empty() ? "(not set)" : r.bootGui);
    // After a switch the options line below speaks of MSDOS.W40, so the old DOS's MSDOS.SYS gets a
    // line of its own. The size test guards the index.
    if (r.switched) {
        bool msdosPresent = r.oldDosFiles.size() > 1 && r.oldDosFiles[1].present;
        std::fprintf(out, "  %-16s %s\n", (MsdosSys() + ":").c_str(),
                     msdosPresent ? "the old DOS's (Windows 95's is put aside)" : "missing");
    }
    // The width of 16 and the blank after it put the value in the same column as the fixed labels
    // above.
    std::fprintf(out, "  %-16s %s\n", (r.optionsFile + ":").c_str(), options.c_str());
    // Names absent files as well, including the optional AUTOEXEC.DOS and CONFIG.DOS, which are
    // not problems.
    auto list = [](const std::vector<CheckedFile>& files) {
        std::string text;
        for (const CheckedFile& file : files)
            text += (text.empty() ? "" : ", ") + file.name + (file.present ? "" : " (missing)");
        return text;
    };
    std::fprintf(out, "  DOS set:         %s\n",
                 r.switched ? "switched to the previous version of MS-DOS (WINBOOT.SYS in the root)"
                            : "Windows 95 started last (no WINBOOT.SYS in the root)");
    std::fprintf(out, "    Windows 95:    %s%s\n", list(r.windows95Files).c_str(), r.switched ? " (put aside)" : "");
    std::fprintf(out, "    old DOS:       %s%s\n", list(r.oldDosFiles).c_str(),
                 r.switched ? " (under their own names)" : " (kept or copied by hand)");
    // A first sector of 0 means the boot file's place was never worked out; its cylinder would
    // then be a meaningless 0, so it is neither printed nor counted in the reach.
    bool bootFileRead = !r.bootFile.empty() && r.bootFileFirstSector;
    std::fprintf(out, "  reach:           the root directory to cylinder %u", unsigned(r.rootLastCylinder));
    if (bootFileRead)
        std::fprintf(out, ", %s to cylinder %u", r.bootFile.c_str(), unsigned(r.bootFileLastCylinder));
    std::fprintf(out, " under the BPB's %u/%u: %s\n", r.bpbHeads, r.bpbSectorsPerTrack,
                 r.rootReachable && (!bootFileRead || r.bootFileReachable) ? "below cylinder 1024, as the loader needs"
                                                                           : "past the 1024 cylinders the loader reaches");
    std::fprintf(out, "verdict: %s\n", CheckVerdict(r).c_str());
}
}  // namespace

// On false, `problem` is set, nothing has been printed and `exitCode` is untouched. A partition
// that is not ready is still a finished check and returns true.
bool CheckHostPartition(FILE* out, const CheckRequest& request, int& exitCode, std::string& problem)
{
    CheckReport r;
    // A std::string must not be built from a null pointer, so a missing path becomes an empty
    // text.
    r.disk = HostDiskPath(Drive) ? HostDiskPath(Drive) : "";
    r.hardDisk = HardDisk;
    uint8_t mbr[512];
    if (!DiskRead(Drive, MasterBootHead, MasterBootCylinder, MasterBootSector, mbr)) {
        problem = "cannot read the master boot record of " + r.disk;
        return false;
    }
    uint8_t proposed = ProposedPartition(HardDisk);
    r.proposed = request.partition < 0;
    r.partition = r.proposed ? proposed : request.partition;
    // Must come before the table is indexed: it stops both a proposal that found none and a
    // --partition number beyond the table.
    if (r.partition >= PartitionEntryCount) {
        problem = r.disk + ": no partition of hard disk 0 is proposed (none has Windows 95 OSR2's boot sector, "
                           "MSWIN4.1, on FAT16): name the one to check with --partition N";
        return false;
    }
    const uint8_t* entry = mbr + PartitionTableOffset + PartitionEntrySize * r.partition;
    std::string which = r.disk + ": partition " + std::to_string(r.partition) + " of hard disk 0";
    // Only the empty type is refused by its type byte; whether the partition is FAT16 is judged
    // from its boot sector below.
    if (entry[EntryType] == EmptyPartitionType) {
        problem = which + " is empty";
        return false;
    }
    r.start = LittleEndian32(entry + EntryFirstSector);
    r.sectors = LittleEndian32(entry + EntrySectorCount);
    Fat16Partition fs;
    if (!OpenFat16(Drive, r.start, fs, problem)) {
        problem = which + " is not FAT16 or cannot be read: " + problem;
        return false;
    }
    // The OEM name has a fixed length and no closing zero, so the view is given its length.
    std::string_view oem(reinterpret_cast<const char*>(fs.bootSector + OemNameOffset), OemNameLength);
    r.oemName = TextFromCp437(oem, Page().encoding);
    r.oemNameUtf8 = Utf8FromCp437(oem);
    HostDiskGeometry(Drive, r.diskHeads, r.diskSectorsPerTrack);
    SectorFindings found =
        ExamineSector(fs.bootSector, nullptr, uint16_t(r.diskHeads), uint8_t(r.diskSectorsPerTrack), r.start);
    r.newSectorInstalled = found.newLoader;
    r.bpbFitsDisk = found.bpbFitsDisk;
    r.bpbHeads = fs.heads;
    r.bpbSectorsPerTrack = fs.sectorsPerTrack;
    r.bpbHiddenSectors = fs.hiddenSectors;
    // Runs in this order and stops at the first failure; the second and third steps read
    // `switched`, which the first sets.
    if (!CheckBootFile(fs, r, problem) || !CheckOptionsFile(fs, r, problem) || !CheckDosFiles(fs, r, problem)) {
        problem = which + " cannot be read: " + problem;
        return false;
    }
    // Needs all the fields above filled in, and must run before either writer, since both print
    // the verdict drawn from the problem list.
    FindProblems(r);
    if (request.json)
        WriteCheckJson(out, r);
    else
        WriteText(out, r);
    exitCode = r.problems.empty() ? 0 : 1;
    return true;
}
