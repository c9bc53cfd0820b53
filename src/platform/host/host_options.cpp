// Host options anywhere on the line; the program's arguments keep their order.
#include "platform/host/host_options.h"

#include <cctype>
#include "layout/backup_record.h"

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
    "                       fixed VHD or a block device, read-only until the\n"
    "                       last Y; refused while in use (a running QEMU,\n"
    "                       another tessark, a loop device, a mounted file\n"
    "                       system or swap); qcow2, VDI, VHDX, dynamic VHD and\n"
    "                       sparse VMDK images are refused; nothing is written\n"
    "                       when its partition table or the boot sector changed\n"
    "                       while a question waited\n"
    "  --geometry H/S       heads (1-255) and sectors per track (1-63) of the\n"
    "                       disk named last (default: a fixed VHD's footer, else\n"
    "                       worked out from the partition table, else the BIOS\n"
    "                       translation for its size); a CHS outside it or past\n"
    "                       the end fails; a --geometry or VHD footer that the\n"
    "                       table contradicts is refused, naming the --geometry\n"
    "                       that fits the table; an install asks first when the\n"
    "                       boot sector's BPB does not fit the geometry\n"
    "  --show-geometry      print each disk's size, geometry, where it came from\n"
    "                       and what each witness says (--geometry, the VHD\n"
    "                       footer, the partition table, each partition's BPB),\n"
    "                       then exit\n"
    "  --list               print each disk's partition table and each\n"
    "                       partition's OEM name, file system and BPB geometry,\n"
    "                       then exit (reads only)\n"
    "  --force-write        write to an image file even though it has no write\n"
    "                       permission for anyone\n"
    "  --dry-run            the whole dialogue, writing nothing (no " BACKUP_FILE_NAME ",\n"
    "                       no sector); at the end, every byte the install or\n"
    "                       restore would change, with its old and new value\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Program arguments (as TESSARK.COM takes them, any letter case, / or -):\n"
    "  -N        do not back up the old boot sector\n"
    "  -R        restore the boot sector from " BACKUP_FILE_NAME "\n"
    "  -HD:n     use hard disk n (default 0)\n"
    "  -NORESET  do not reset the disk system before each read and write\n"
    "  -P        accepted, no effect\n"
    "  HELP, -?, -H, ?   the program's usage text (works without --disk)\n"
    "\n"
    "Keys come from the terminal, or from standard input when it is not one (a\n"
    "line feed counts as Enter; the end of input acts as Ctrl-Break). When\n"
    "standard input or output is not a terminal, a plain transcript of every\n"
    "screen page is printed at the end.\n"
    "\n"
    "Exit status: 0 whenever the program ends by itself (installed, restored,\n"
    "refused, declined, or \"Error writing boot sector\"), 255 after Ctrl-Break\n"
    "or the end of scripted input, 2-162 after a failing file operation on\n"
    BACKUP_FILE_NAME " (\"Runtime error NNN\": a DOS error number, 100 a short read,\n"
    "101 a short write, 150-162 a DOS critical error), 1 for a problem with the\n"
    "host options, the disks or the terminal.\n";

const char MissingDiskUsage[] =
    "tessark: no disk is named: give a disk image or block device with --disk PATH\n"
    "Usage: tessark --disk PATH [--geometry H/S] [--list | --show-geometry | --dry-run]\n"
    "               [-N] [-R] [-HD:n] [-NORESET] [-P] [HELP]\n"
    "Try 'tessark --help' for more information.\n";

namespace {
bool IsHelpWord(std::string word)
{
    for (char& c : word)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!word.empty() && word[0] == '/')
        word[0] = '-';
    return word == "HELP" || word == "-?" || word == "-H" || word == "?";
}

// The options that are only switches; the disk options are read by host_disks.
bool ReadSwitch(HostOptions& options, const std::string& name)
{
    bool* flag = name == "--help" ? &options.help : name == "--version" ? &options.version
               : name == "--list" ? &options.list : name == "--dry-run" ? &options.dryRun : nullptr;
    if (flag)
        *flag = true;
    return flag != nullptr;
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
        if (ReadSwitch(options, name)) {
            if (equals == std::string::npos)
                continue;
            problem = name + " takes no value (see tessark --help)";
            return false;
        }
        int used;
        if (equals == std::string::npos) {
            used = ReadHostDiskOption(options.disks, argc - i, argv + i, problem);
        } else {
            std::string value = word.substr(equals + 1);
            char* pair[] = {name.data(), value.data(), nullptr};
            used = ReadHostDiskOption(options.disks, 2, pair, problem);
            if (used == 1 || (used == 2 && value.empty())) {
                problem = name + (used == 1 ? " takes no value" : " needs a value") + " (see tessark --help)";
                return false;
            }
            used = used > 0 ? 1 : used;   // the value came in the same word
        }
        if (used < 0)
            return false;
        if (used == 0) {
            problem = "unknown option " + name + " (see tessark --help)";
            return false;
        }
        i += used - 1;
    }
    options.disks.readOnly = options.list || options.disks.showGeometry;
    return true;
}

bool RunsWithoutDisk(const HostOptions& options)
{
    if (options.list || options.dryRun || options.disks.showGeometry)
        return false;
    for (const std::string& word : options.arguments)
        if (IsHelpWord(word))
            return true;
    return false;
}
