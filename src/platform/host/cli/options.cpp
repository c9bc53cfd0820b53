// Host options anywhere on the line; the program's arguments keep their order.
#include "platform/host/cli/options.h"

#include <cstdlib>
#include "layout/backup_record.h"
#include "platform/platform.h"
#include "platform/host/terminal/cp437.h"

const char HostHelp[] =
    "Usage: tessark --disk PATH [HOST OPTIONS] [-N] [-R] [-HD:n] [-NORESET] [-P]\n"
    "       tessark HELP | --help | --version\n"
    "\n"
    "Installs a FAT16 boot sector whose loader starts WINBOOT.SYS, or IO.SYS when\n"
    "the root directory holds no WINBOOT.SYS, keeping the partition's own BPB.\n"
    "The old sector is saved to " BACKUP_FILE_NAME " in the current directory first; -R\n"
    "writes it back. Nothing is written to a disk before the last confirmation.\n"
    "\n"
    "Host options (anywhere on the line, as --name VALUE or --name=VALUE; \"--\"\n"
    "ends them, every later word goes to the program):\n"
    "  --disk PATH          hard disk 0, 1, ... in order: a raw disk image, a\n"
    "                       fixed VHD, an 86Box HDI or HDX or a block device,\n"
    "                       read-only until the last Y; refused while in use (a\n"
    "                       running QEMU, another tessark, any program with it\n"
    "                       open, such as Bochs or DOSBox: quit it first, a loop\n"
    "                       device, a mounted file system or swap); qcow2, VDI,\n"
    "                       VHDX, dynamic VHD and VMDK images in place through\n"
    "                       qemu-nbd (qemu-utils, libnbd0), refused without it;\n"
    "                       refused: differencing VHDs, VDIs with a parent,\n"
    "                       stream-optimized VMDKs, encrypted qcow2s, images cut\n"
    "                       short, Bochs growing, redolog and sparse images;\n"
    "                       nothing is written when its partition table or the\n"
    "                       boot sector changed while a question waited\n"
    "  --geometry H/S       heads (1-255) and sectors per track (1-63) of the\n"
    "                       disk named last (default: the image's header or\n"
    "                       footer (VHD, VDI, VMDK descriptor, HDI, HDX), else\n"
    "                       worked out from the partition table, else the BIOS\n"
    "                       translation for its size); a CHS outside it or past\n"
    "                       the end fails; a --geometry or header that the\n"
    "                       table contradicts is refused, naming the --geometry\n"
    "                       that fits the table; a header of over 1024 cylinders\n"
    "                       is the drive, taken as a BIOS translates it (LBA-\n"
    "                       assisted, LARGE or none), the one the table fits;\n"
    "                       an install asks first when the boot sector's BPB\n"
    "                       does not fit the geometry\n"
    "  --show-geometry      print each disk's size, geometry, where it came from\n"
    "                       and what each witness says (--geometry, the image's\n"
    "                       header, the partition table, each partition's BPB),\n"
    "                       then exit\n"
    "  --list               print each disk's partition table and each\n"
    "                       partition's OEM name, file system and BPB geometry,\n"
    "                       whether the new sector is installed, whether the\n"
    "                       BPB fits the disk and whether the backup is the\n"
    "                       partition's, then exit (reads only)\n"
    "  --check              is the partition ready to dual boot? hard disk 0's\n"
    "                       partition (--partition N, else the proposed one):\n"
    "                       the file the loader starts (WINBOOT.SYS, else\n"
    "                       IO.SYS) and its test, the new sector, MSDOS.SYS's\n"
    "                       BootMulti and BootGUI, the DOS files, the loader's\n"
    "                       reach (cylinder 1024), then a verdict; exit status\n"
    "                       0 when ready, 1 when not (reads only)\n"
    "  --json               with --check: the report as one JSON document\n"
    "  --force-write        write to an image file even though it has no write\n"
    "                       permission for anyone\n"
    "  --dry-run            the whole dialogue, writing nothing (no " BACKUP_FILE_NAME ",\n"
    "                       no sector); at the end, every byte the install or\n"
    "                       restore would change, with its old and new value\n"
    "  --backup PATH        the backup file instead of " BACKUP_FILE_NAME " here; the new\n"
    "                       one is written to PATH.$$$ beside it first\n"
    "  --yes                no keys: C, the proposed partition, Y, Y; any other\n"
    "                       question ends the run (exit status 1) unless one of\n"
    "                       these answers it:\n"
    "  --partition N        the partition to use, 0-3\n"
    "  --continue-anyway    Y to \"Continue anyway ?\" (not OSR2's sector, or NT's)\n"
    "  --accept-geometry-mismatch   Y to the warning on the BPB's geometry\n"
    "  --overwrite-backup   Y to \"Overwrite ?\" when the backup file exists\n"
    "  --restore-anyway     Y to the warning on a backup not of the partition\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Program arguments (as TESSARK.COM takes them, any letter case, / or -):\n"
    "  -N        do not back up the old boot sector\n"
    "  -R        restore the boot sector from " BACKUP_FILE_NAME " (or --backup PATH)\n"
    "  -HD:n     use hard disk n (default 0)\n"
    "  -NORESET  do not reset the disk system before each read and write\n"
    "  -P        accepted, no effect\n"
    "  HELP, -?, -H, ?   the program's usage text (works without --disk)\n"
    "\n"
    "Keys come from the terminal, or from standard input when it is not one (a\n"
    "line feed counts as Enter; the end of input acts as Ctrl-Break), or with\n"
    "--yes from nowhere. When standard input or output is not a terminal, or\n"
    "with --yes, a plain transcript of every screen page is printed at the end.\n"
    "\n"
    "Exit status: 0 whenever the program ends by itself (installed, restored,\n"
    "refused, declined, or \"Error writing boot sector\"), 255 after Ctrl-Break\n"
    "or the end of scripted input, 2-162 after a failing file operation on\n"
    BACKUP_FILE_NAME " (\"Runtime error NNN\": a DOS error number, 100 a short read,\n"
    "101 a short write, 150-162 a DOS critical error), 1 for a problem with the\n"
    "host options (more than 255 program arguments among them), the disks or\n"
    "the terminal, or a question --yes does not answer.\n";

const char MissingDiskUsage[] =
    "tessark: no disk is named: give a disk image or block device with --disk PATH\n"
    "Usage: tessark --disk PATH [--geometry H/S] [--list|--show-geometry|--dry-run]\n"
    "               [--yes] [--backup PATH] [-N] [-R] [-HD:n] [-NORESET] [-P] [HELP]\n"
    "Try 'tessark --help' for more information.\n";

namespace {
// The program's own test, on the word as it would receive it.
bool IsProgramHelpWord(const std::string& word)
{
    std::string characters = Cp437FromUtf8(word);
    return characters.size() <= 255 && IsHelpArgument(characters.data(), uint8_t(characters.size()));
}

bool ParseGeometry(const char* text, int& heads, int& sectorsPerTrack)
{
    char* end = nullptr;
    long h = std::strtol(text, &end, 10);
    if (end == text || *end != '/')
        return false;
    const char* s = end + 1;
    long spt = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || h < 1 || h > 255 || spt < 1 || spt > 63)
        return false;
    heads = int(h);
    sectorsPerTrack = int(spt);
    return true;
}

// What an option does with its value (empty for a switch); false with a problem.
using SetOption = bool (*)(HostOptions& options, const std::string& value, std::string& problem);

// Every host option, in the order --help lists them: a switch, one that
// takes a value, or one that answers a question --yes does not.
struct Option {
    const char* name;
    bool takesValue;
    SetOption set;                  // null for an answer
    bool ScriptAnswers::*answer;    // the answer it gives, which only goes with --yes
};

constexpr Option Options[] = {
    {"--disk", true, [](HostOptions& o, const std::string& path, std::string&) {
         o.disks.disks.push_back(HostDiskOption{path});
         return true;
     }, nullptr},
    {"--geometry", true, [](HostOptions& o, const std::string& value, std::string& problem) {
         if (o.disks.disks.empty()) {
             problem = "--geometry applies to the --disk before it, and there is none";
             return false;
         }
         HostDiskOption& disk = o.disks.disks.back();
         if (!ParseGeometry(value.c_str(), disk.heads, disk.sectorsPerTrack))
             problem = "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not " + value;
         return problem.empty();
     }, nullptr},
    {"--show-geometry", false, [](HostOptions& o, const std::string&, std::string&) { return o.disks.showGeometry = true; }, nullptr},
    {"--list", false, [](HostOptions& o, const std::string&, std::string&) { return o.list = true; }, nullptr},
    {"--check", false, [](HostOptions& o, const std::string&, std::string&) { return o.check = true; }, nullptr},
    {"--json", false, [](HostOptions& o, const std::string&, std::string&) { return o.json = true; }, nullptr},
    {"--force-write", false, [](HostOptions& o, const std::string&, std::string&) { return o.disks.forceWrite = true; }, nullptr},
    {"--dry-run", false, [](HostOptions& o, const std::string&, std::string&) { return o.dryRun = true; }, nullptr},
    {"--backup", true, [](HostOptions& o, const std::string& path, std::string&) {
         o.backupPath = path;
         return true;
     }, nullptr},
    {"--yes", false, [](HostOptions& o, const std::string&, std::string&) { return o.answers.yes = true; }, nullptr},
    {"--partition", true, [](HostOptions& o, const std::string& value, std::string& problem) {
         if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
             problem = "--partition takes a partition number, 0-3, not " + value;
             return false;
         }
         o.answers.partition = value[0] - '0';
         return true;
     }, nullptr},
    {"--continue-anyway", false, nullptr, &ScriptAnswers::continueAnyway},
    {"--accept-geometry-mismatch", false, nullptr, &ScriptAnswers::acceptGeometryMismatch},
    {"--overwrite-backup", false, nullptr, &ScriptAnswers::overwriteBackup},
    {"--restore-anyway", false, nullptr, &ScriptAnswers::restoreAnyway},
    {"--help", false, [](HostOptions& o, const std::string&, std::string&) { return o.help = true; }, nullptr},
    {"--version", false, [](HostOptions& o, const std::string&, std::string&) { return o.version = true; }, nullptr},
};

const Option* OptionNamed(const std::string& name)
{
    for (const Option& option : Options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The program shows the backup's path where it names the file: it must
// be a text of the program, 255 characters of code page 437. It cannot be
// the temporary file's name, which the program keeps for itself.
bool BackupPathUsable(const std::string& path, std::string& problem)
{
    std::string characters = Cp437FromUtf8(path);
    if (Utf8FromCp437(characters) != path)
        problem = "--backup " + path + ": the program shows the path, and it has characters that code page 437 "
                  "lacks (control characters or letters outside it)";
    else if (characters.size() > 255)
        problem = "--backup: the path has " + std::to_string(characters.size()) +
                  " characters, more than the 255 the program shows";
    else if (characters == BACKUP_TEMPORARY_NAME)
        problem = "--backup cannot be " BACKUP_TEMPORARY_NAME ": the backup is written under that name first";
    return problem.empty();
}

// What the run as a whole makes of the options once they are all read.
bool OptionsFitTogether(const HostOptions& options, std::string& problem)
{
    if (options.check && (options.answers.yes || options.dryRun || options.list || options.disks.showGeometry ||
                          !options.arguments.empty()))
        problem = "--check goes alone: it checks hard disk 0 (the first --disk), the partition --partition N names "
                  "or else the one the dialogue proposes; not with --yes, --dry-run, --list, --show-geometry or "
                  "program arguments";
    else if (options.json && !options.check)
        problem = "--json goes with --check";
    if (!problem.empty())
        return false;
    if (!options.answers.yes) {
        if (options.answers.partition >= 0 && !options.check)
            problem = "--partition only goes with --yes or --check";
        for (const Option& option : Options)
            if (option.answer && options.answers.*option.answer && problem.empty())
                problem = std::string(option.name) + " only goes with --yes";
        if (!problem.empty())
            return false;
    }
    if (options.arguments.size() > 255) {
        problem = std::to_string(options.arguments.size()) +
                  " program arguments: the program takes at most 255, as TESSARK.COM's command line holds no more";
        return false;
    }
    return options.backupPath.empty() || BackupPathUsable(options.backupPath, problem);
}
}  // namespace

bool ReadHostOptions(int argc, char** argv, HostOptions& options, std::string& problem)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word.compare(0, 2, "--") != 0) {
            options.arguments.push_back(word);
            continue;
        }
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        const Option* option = OptionNamed(name);
        if (!option) {
            problem = "unknown option " + name + " (see tessark --help)";
            return false;
        }
        // --name=VALUE or --name VALUE; an empty value is none.
        std::string value;
        if (!option->takesValue && equals != std::string::npos) {
            problem = name + " takes no value (see tessark --help)";
            return false;
        }
        if (option->takesValue) {
            if (equals != std::string::npos)
                value = word.substr(equals + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            if (value.empty()) {
                problem = name + " needs a value (see tessark --help)";
                return false;
            }
        }
        if (option->answer)
            options.answers.*option->answer = true;
        else if (!option->set(options, value, problem))
            return false;
    }
    options.disks.readOnly = options.list || options.disks.showGeometry || options.check;
    return OptionsFitTogether(options, problem);
}

bool RunsWithoutDisk(const HostOptions& options)
{
    if (options.list || options.dryRun || options.disks.showGeometry || options.check)
        return false;
    for (const std::string& word : options.arguments)
        if (IsProgramHelpWord(word))
            return true;
    return false;
}
