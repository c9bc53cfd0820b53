// Host options anywhere on the line; the program's arguments keep their order.
#include "platform/host/cli/options.h"

#include <cstdlib>
#include <cstring>
#include "layout/backup_record.h"
#include "platform/platform.h"
#include "platform/host/terminal/cp437.h"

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
// takes a value, one that answers a question --yes does not, or a long
// name that gives the program one of its own arguments where it stands.
struct Option {
    const char* name;
    const char* value = nullptr;            // its value's name in --help; null for a switch
    SetOption set = nullptr;                // null for an answer and a program switch without value
    bool ScriptAnswers::*answer = nullptr;  // the answer it gives, which only goes with --yes
    const char* programSwitch = nullptr;    // the program's argument it stands for, its value appended
    const char* words = "";                 // --help's, wrapped beside the name
};

constexpr Option Options[] = {
    {.name = "--disk", .value = "PATH",
     .set = [](HostOptions& o, const std::string& path, std::string&) {
         o.disks.disks.push_back(HostDiskOption{path});
         return true;
     },
     .words = "hard disk 0, 1, ... in order: a raw disk image, a "
              "fixed VHD, an 86Box HDI or HDX or a block device, "
              "read-only until the last Y; refused while in use (a "
              "running QEMU, another tessark, any program with it "
              "open, such as Bochs or DOSBox: quit it first, a loop "
              "device, a mounted file system or swap); qcow2, VDI, "
              "VHDX, dynamic VHD and VMDK images in place through "
              "qemu-nbd (qemu-utils, libnbd0), refused without it; "
              "refused: differencing VHDs, VDIs with a parent, "
              "stream-optimized VMDKs, encrypted qcow2s, images cut "
              "short, images whose tables qemu-img check finds in error, Bochs growing, redolog and sparse images; "
              "nothing is written when its partition table or the "
              "boot sector changed while a question waited"},
    {.name = "--geometry", .value = "H/S",
     .set = [](HostOptions& o, const std::string& value, std::string& problem) {
         if (o.disks.disks.empty()) {
             problem = "--geometry applies to the --disk before it, and there is none";
             return false;
         }
         HostDiskOption& disk = o.disks.disks.back();
         if (!ParseGeometry(value.c_str(), disk.heads, disk.sectorsPerTrack))
             problem = "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not " + value;
         return problem.empty();
     },
     .words = "heads (1-255) and sectors per track (1-63) of the "
              "disk named last (default: the image's header or "
              "footer (VHD, VDI, VMDK descriptor, HDI, HDX), else "
              "worked out from the partition table, else the BIOS "
              "translation for its size); a CHS outside it or past "
              "the end fails; a --geometry or header that the "
              "table contradicts is refused, naming the --geometry "
              "that fits the table; a header of over 1024 cylinders "
              "is the drive, taken as a BIOS translates it (LBA-assisted, "
              "LARGE or none), the one the table fits; "
              "an install asks first when the "
              "boot sector's BPB does not fit the geometry"},
    {.name = "--show-geometry",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.disks.showGeometry = true; },
     .words = "print each disk's size, geometry, where it came from "
              "and what each witness says (--geometry, the image's "
              "header, the partition table, each partition's BPB), "
              "then exit"},
    {.name = "--list",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.list = true; },
     .words = "print each disk's partition table and each "
              "partition's OEM name, file system and BPB geometry, "
              "whether the new sector is installed, whether the "
              "BPB fits the disk and whether the backup is the "
              "partition's, then exit (reads only)"},
    {.name = "--check",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.check = true; },
     .words = "is the partition ready to dual boot? hard disk 0's "
              "partition (--partition N, else the proposed one): "
              "the file the loader starts (WINBOOT.SYS, else "
              "IO.SYS) and its test, the new sector, MSDOS.SYS's "
              "BootMulti and BootGUI, the DOS files, the loader's "
              "reach (cylinder 1024), then a verdict; exit status "
              "0 when ready, 1 when not (reads only)"},
    {.name = "--json",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.json = true; },
     .words = "with --list, --show-geometry or --check: the same report as one "
              "JSON document on standard output (its fields in tessark(1))"},
    {.name = "--force-write",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.disks.forceWrite = true; },
     .words = "write to an image file even though it has no write "
              "permission for anyone"},
    {.name = "--dry-run",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.dryRun = true; },
     .words = "the whole dialogue, writing nothing (no " BACKUP_FILE_NAME ", "
              "no sector); at the end, every byte the install or "
              "restore would change, with its old and new value"},
    {.name = "--backup", .value = "PATH",
     .set = [](HostOptions& o, const std::string& path, std::string&) {
         o.backupPath = path;
         return true;
     },
     .words = "the backup file instead of " BACKUP_FILE_NAME " here; the new "
              "one is written to PATH.$$$ beside it first"},
    {.name = "--yes",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.answers.yes = true; },
     .words = "no keys: C, the proposed partition, Y, Y; any other "
              "question ends the run (exit status 1) unless one of "
              "these answers it:"},
    {.name = "--partition", .value = "N",
     .set = [](HostOptions& o, const std::string& value, std::string& problem) {
         if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
             problem = "--partition takes a partition number, 0-3, not " + value;
             return false;
         }
         o.answers.partition = value[0] - '0';
         return true;
     },
     .words = "the partition to use, 0-3"},
    {.name = "--continue-anyway", .answer = &ScriptAnswers::continueAnyway,
     .words = "Y to \"Continue anyway ?\" (not OSR2's sector, or NT's)"},
    {.name = "--accept-geometry-mismatch", .answer = &ScriptAnswers::acceptGeometryMismatch,
     .words = "Y to the warning on the BPB's geometry"},
    {.name = "--overwrite-backup", .answer = &ScriptAnswers::overwriteBackup,
     .words = "Y to \"Overwrite ?\" when the backup file exists"},
    {.name = "--restore-anyway", .answer = &ScriptAnswers::restoreAnyway,
     .words = "Y to the warning on a backup not of the partition"},
    {.name = "--quiet",
     .set = [](HostOptions& o, const std::string&, std::string&) { return o.quiet = true; },
     .words = "with --yes: no transcript, only the outcome line (on standard output when installed, restored "
              "or installed already) and errors"},
    {.name = "--help", .set = [](HostOptions& o, const std::string&, std::string&) { return o.help = true; },
     .words = "this text"},
    {.name = "--version", .set = [](HostOptions& o, const std::string&, std::string&) { return o.version = true; },
     .words = "the program's version"},
    // The program's switches, listed with its arguments.
    {.name = "--no-backup", .programSwitch = "-N", .words = "do not back up the old boot sector"},
    {.name = "--restore", .programSwitch = "-R",
     .words = "restore the boot sector from " BACKUP_FILE_NAME " (or --backup PATH)"},
    {.name = "--hard-disk", .value = "n",
     .set = [](HostOptions&, const std::string& value, std::string& problem) {
         if (value.size() != 1 || value[0] < '0' || value[0] > '9')
             problem = "--hard-disk takes a hard disk number, 0-9, not " + value;
         return problem.empty();
     },
     .programSwitch = "-HD:",
     .words = "use hard disk n (default 0; --hard-disk: 0-9, and no other -HD:n)"},
    {.name = "--no-reset", .programSwitch = "-NORESET",
     .words = "do not reset the disk system before each read and write"},
};

// One row of --help: two spaces, the option, its words wrapped beside it
// from the column on (below it when the option reaches the column).
void AddHelpRow(std::string& help, size_t column, const std::string& option, const char* words)
{
    constexpr size_t Width = 76;
    std::string line = "  " + option;
    if (line.size() + 2 > column) {
        help += line + "\n";
        line.clear();
    }
    line.resize(column, ' ');
    bool lineHasWords = false;
    for (const char* word = words; *word;) {
        size_t length = std::strcspn(word, " ");
        if (lineHasWords && line.size() + 1 + length > Width) {
            help += line + "\n";
            line.assign(column, ' ');
            lineHasWords = false;
        }
        if (lineHasWords)
            line += ' ';
        line.append(word, length);
        lineHasWords = true;
        word += length;
        word += std::strspn(word, " ");
    }
    help += line + "\n";
}

std::string OptionLabel(const Option& option)
{
    std::string label = option.name;
    if (option.value)
        label += std::string(" ") + option.value;
    if (option.programSwitch)
        label = option.programSwitch + std::string(option.value ? option.value : "") + ", " + label;
    return label;
}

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

// A hard disk named by --hard-disk must be the only one the line names
// (the program would take the last -HD:n): a line that names two is wrong
// about one of them, and the write would go to a disk the user did not mean.
bool OneHardDisk(const HostOptions& options, const std::vector<bool>& fromLongName, std::string& problem)
{
    struct Named {
        std::string typed;
        uint8_t disk;
        bool longName;
    };
    std::vector<Named> named;
    for (size_t i = 0; i < options.arguments.size(); ++i) {
        std::string characters = Cp437FromUtf8(options.arguments[i]);
        uint8_t disk = 0;
        if (characters.size() <= 255 && IsHardDiskArgument(characters.data(), uint8_t(characters.size()), disk))
            named.push_back({fromLongName[i] ? "--hard-disk " + options.arguments[i].substr(4) : options.arguments[i],
                             disk, fromLongName[i]});
    }
    for (size_t a = 0; a < named.size(); ++a)
        for (size_t b = a + 1; b < named.size(); ++b)
            if ((named[a].longName || named[b].longName) && named[a].disk != named[b].disk) {
                problem = named[a].typed + " and " + named[b].typed + " name two hard disks: give one";
                return false;
            }
    return true;
}

// What the run as a whole makes of the options once they are all read.
bool OptionsFitTogether(const HostOptions& options, const std::vector<bool>& fromLongName, std::string& problem)
{
    if (options.check && (options.answers.yes || options.dryRun || options.list || options.disks.showGeometry ||
                          !options.arguments.empty())) {
        problem = "--check goes alone: it checks hard disk 0 (the first --disk), the partition --partition N names "
                  "or else the one the dialogue proposes; not with --yes, --dry-run, --list, --show-geometry or "
                  "program arguments";
        return false;
    }
    if (!options.answers.yes) {
        if (options.answers.partition >= 0 && !options.check)
            problem = "--partition only goes with --yes or --check";
        if (options.quiet && problem.empty())
            problem = "--quiet only goes with --yes";
        for (const Option& option : Options)
            if (option.answer && options.answers.*option.answer && problem.empty())
                problem = std::string(option.name) + " only goes with --yes";
        if (!problem.empty())
            return false;
    }
    if (options.json && !options.list && !options.disks.showGeometry && !options.check) {
        problem = "--json only goes with --list, --show-geometry or --check";
        return false;
    }
    if (options.arguments.size() > 255) {
        problem = std::to_string(options.arguments.size()) +
                  " program arguments: the program takes at most 255, as TESSARK.COM's command line holds no more";
        return false;
    }
    if (!OneHardDisk(options, fromLongName, problem))
        return false;
    return options.backupPath.empty() || BackupPathUsable(options.backupPath, problem);
}

// The value of the option in word, as --name=VALUE or --name VALUE (the
// next word, i moving on); an empty value is none.
bool ReadValue(const Option& option, const std::string& word, int argc, char** argv, int& i, std::string& value,
               std::string& problem)
{
    size_t equals = word.find('=');
    if (!option.value) {
        if (equals != std::string::npos)
            problem = std::string(option.name) + " takes no value (see tessark --help)";
        return problem.empty();
    }
    if (equals != std::string::npos)
        value = word.substr(equals + 1);
    else if (i + 1 < argc)
        value = argv[++i];
    if (value.empty())
        problem = std::string(option.name) + " needs a value (see tessark --help)";
    return problem.empty();
}
}  // namespace

std::string HostHelp()
{
    std::string help =
        "Usage: tessark --disk PATH [HOST OPTIONS] [-N] [-R] [-HD:n] [-NORESET] [-P]\n"
        "       tessark HELP | --help | --version\n"
        "\n"
        "Installs a FAT16 boot sector whose loader starts WINBOOT.SYS, or IO.SYS when\n"
        "the root directory holds no WINBOOT.SYS, keeping the partition's own BPB.\n"
        "The old sector is saved to " BACKUP_FILE_NAME " in the current directory first; -R\n"
        "writes it back. Nothing is written to a disk before the last confirmation.\n"
        "\n"
        "Host options (anywhere on the line, as --name VALUE or --name=VALUE; \"--\"\n"
        "ends them, every later word goes to the program):\n";
    for (const Option& option : Options)
        if (!option.programSwitch)
            AddHelpRow(help, 23, OptionLabel(option), option.words);
    help += "\n"
            "Program arguments (as TESSARK.COM takes them, any letter case, / or -;\n"
            "each long name beside one is a host option that gives it to the program\n"
            "where it stands):\n";
    for (const Option& option : Options)
        if (option.programSwitch)
            AddHelpRow(help, 24, OptionLabel(option), option.words);
    AddHelpRow(help, 24, "-P", "accepted, no effect");
    AddHelpRow(help, 24, "HELP, -?, -H, ?", "the program's usage text (works without --disk)");
    return help +
           "\n"
           "Keys come from the terminal, or from standard input when it is not one (a\n"
           "line feed counts as Enter; the end of input acts as Ctrl-Break), or with\n"
           "--yes from nowhere. When standard input or output is not a terminal, or\n"
           "with --yes, a plain transcript of every screen page is printed at the end\n"
           "(not with --quiet).\n"
           "\n"
           "Exit status: 0 whenever the program ends by itself (installed, restored,\n"
           "refused, declined, or \"Error writing boot sector\"), 255 after Ctrl-Break\n"
           "or the end of scripted input, 2-162 after a failing file operation on\n" BACKUP_FILE_NAME
           " (\"Runtime error NNN\": a DOS error number, 100 a short read,\n"
           "101 a short write, 150-162 a DOS critical error), 1 for a problem with the\n"
           "host options (more than 255 program arguments among them), the disks or\n"
           "the terminal, a question --yes does not answer, or a write whose flush\n"
           "failed; 128+N after signal N (SIGHUP, SIGTERM, SIGQUIT; SIGINT with\n"
           "--list, --show-geometry or --check), every qemu-nbd it started ended first.\n"
           "With --yes only, an ending by itself is 0 when the sector was written or\n"
           "the partition carries the new one already, and 1, with one line on\n"
           "standard error that says why, when nothing was written (a refusal,\n"
           "something missing, a failed write); a help word's usage stays 0.\n";
}

bool ReadHostOptions(int argc, char** argv, HostOptions& options, std::string& problem)
{
    bool optionsEnded = false;
    std::vector<bool> fromLongName;   // beside each program argument
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || word.compare(0, 2, "--") != 0) {
            options.arguments.push_back(word);
            fromLongName.push_back(false);
            continue;
        }
        std::string name = word.substr(0, word.find('='));
        const Option* option = OptionNamed(name);
        if (!option) {
            problem = "unknown option " + name + " (see tessark --help)";
            return false;
        }
        std::string value;
        if (!ReadValue(*option, word, argc, argv, i, value, problem))
            return false;
        if (option->answer) {
            options.answers.*option->answer = true;
        } else if (option->set && !option->set(options, value, problem)) {
            return false;
        } else if (option->programSwitch) {
            options.arguments.push_back(option->programSwitch + value);
            fromLongName.push_back(true);
        }
    }
    options.disks.readOnly = options.list || options.disks.showGeometry || options.check;
    return OptionsFitTogether(options, fromLongName, problem);
}

bool RunsWithoutDisk(const HostOptions& options)
{
    if (options.list || options.dryRun || options.disks.showGeometry || options.check)
        return false;
    return AsksForUsage(options);
}

bool AsksForUsage(const HostOptions& options)
{
    for (const std::string& word : options.arguments)
        if (IsProgramHelpWord(word))
            return true;
    return false;
}
