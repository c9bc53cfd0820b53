// The host program's command line as Linux disk tools read theirs: host
// options anywhere and as --name=value, "--" ending them, no run without a
// disk except for the help words, one-line errors for faulty options.
#include <gtest/gtest.h>
#include <cctype>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char NoBackup[] = " The boot sector backup file \"BOOTSEC.ORI\" was not found !";

TEST(HostCommandLine, HostOptionsAnywhereAndAsNameEqualsValue)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    // -R before --disk still reaches the program: no instruction page, the
    // restore prologue looks for its backup.
    for (const std::string words : {"-R --disk d.img", "-R --disk=d.img", "--disk=d.img -r", "--disk d.img -- -R"}) {
        SCOPED_TRACE(words);
        HostCommandResult result = host.Run(words, "x");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(Has(result.out, "Please read and follow")) << result.out;
        EXPECT_TRUE(Has(result.out, NoBackup)) << result.out;
        EXPECT_FALSE(Has(result.out, "Unrecognised argument")) << result.out;
    }
    // Host options after program arguments, --geometry for the disk before it.
    for (const std::string words : {"--show-geometry --disk d.img --geometry 255/63", "--disk=d.img --geometry=255/63 --show-geometry",
                                     "-N --disk d.img -R --geometry=255/63 --show-geometry"}) {
        HostCommandResult result = host.Run(words);
        EXPECT_EQ(result.exitCode, 0) << words << "\n" << result.err;
        EXPECT_TRUE(Has(result.out, "255 heads, 63 sectors per track\n  found:    given with --geometry\n")) << words << "\n" << result.out;
    }
}

TEST(HostCommandLine, DoubleDashHandsEveryLaterWordToTheProgram)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    for (const std::string word : {"--list", "--restore", "--hard-disk"}) {
        HostCommandResult result = host.Run("--disk d.img -- " + word + " 0", "x");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::string shown = word;
        for (char& c : shown)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(Has(result.out, "Unrecognised argument : " + shown + "\n")) << result.out;
        EXPECT_TRUE(Has(result.out, " Usage: TESSARK <-N> <-R> <-HD:n>")) << result.out;
    }
}

// --restore, --no-backup, --hard-disk N and --no-reset are the program's
// -R, -N, -HD:N and -NORESET: the same run, word for word, and the switch
// takes effect where the long name stands among the program's arguments.
TEST(HostCommandLine, LongNamesAreTheProgramsSwitches)
{
    HostCommand host;
    struct Case {
        std::string longNames, switches, keys, shows;
    };
    for (const Case& c : std::vector<Case>{
             {"--restore", "-R", "x", NoBackup},
             {"--hard-disk 1", "-HD:1", "c\x1b", "   Partition table of hard disk [ 1 ]\n"},
             {"--hard-disk=1 -R", "-HD:1 -R", "x", NoBackup},
             {"--no-reset", "-NORESET", "c\x1b", "   Partition table of hard disk [ 0 ]  (use -HD:n to select other)\n"},
             // The same disk twice, or a switch beside its long name, is no contradiction.
             {"--hard-disk 1 -hd:1", "-HD:1", "c\x1b", "   Partition table of hard disk [ 1 ]\n"},
             {"--restore -R --no-backup -N", "-R", "x", NoBackup},
             // An earlier -HD:n is tried before a later faulty argument is shown.
             {"--hard-disk 5 -X", "-HD:5 -X", "", " Hard disk 5 not found !  Aborted."},
             {"-X --hard-disk 5", "-X -HD:5", "", "Unrecognised argument : -X"},
         }) {
        SCOPED_TRACE(c.longNames);
        host.WriteDisk("a.img", Osr2Disk{{130, 16, 63}}.Make());
        host.WriteDisk("b.img", Osr2Disk{{130, 16, 63}}.Make());
        HostCommandResult named = host.Run("--disk a.img " + c.longNames + " --disk b.img", c.keys);
        HostCommandResult switched = host.Run("--disk a.img --disk b.img " + c.switches, c.keys);
        EXPECT_EQ(named.exitCode, switched.exitCode);
        EXPECT_EQ(named.out, switched.out);
        EXPECT_EQ(named.err, switched.err);
        EXPECT_TRUE(Has(named.out, c.shows)) << named.out;
        EXPECT_FALSE(Has(named.out, "Unrecognised argument : --")) << named.out;
    }
    // -N is seen only in what is not written: no backup before the last question.
    host.WriteDisk("a.img", Osr2Disk{{130, 16, 63}}.Make());
    HostCommandResult noBackup = host.Run("--no-backup --disk a.img", "c\nyn");
    EXPECT_EQ(noBackup.exitCode, 0) << noBackup.err;
    EXPECT_TRUE(Has(noBackup.out, "No changes were made.")) << noBackup.out;
    EXPECT_NE(host.Shell("test -e BOOTSEC.ORI"), 0) << noBackup.out;
    // -NORESET is not -N: the backup is saved.
    HostCommandResult backup = host.Run("--disk a.img --no-reset", "c\nyn");
    EXPECT_EQ(host.Shell("test -e BOOTSEC.ORI"), 0) << backup.out;
}

TEST(HostCommandLine, WithoutADiskOnlyHelpRuns)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    for (const std::string words : {"", "-N", "-R", "-HD:0", "--list", "--dry-run", "--show-geometry", "-- --disk d.img",
                                     "--list HELP"}) {
        SCOPED_TRACE("words: " + words);
        HostCommandResult result = host.Run(words, "c\nyy");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tessark: no disk is named: give a disk image or block device with --disk PATH\n"
                                   "Usage: tessark --disk PATH ", 0), 0u) << result.err;
    }
    for (const std::string words : {"HELP", "-?", "/h", "?", "-n help"}) {
        HostCommandResult result = host.Run(words);
        EXPECT_EQ(result.exitCode, 0) << words;
        EXPECT_TRUE(Has(result.out, " Usage: TESSARK <-N> <-R> <-HD:n>")) << words << "\n" << result.out;
        EXPECT_EQ(result.err, "") << words;
    }
    HostCommandResult help = host.Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: tessark --disk PATH", 0), 0u) << help.out;
    for (const char* option : {"--disk PATH", "--geometry H/S", "--show-geometry", "--list", "--dry-run", "--version",
                               "-N, --no-backup", "-R, --restore", "-HD:n, --hard-disk n", "-NORESET, --no-reset"})
        EXPECT_TRUE(Has(help.out, "\n  " + std::string(option) + " ")) << option;
    EXPECT_EQ(host.Run("--version").exitCode, 0);
}

// --help's rows: the option after two spaces, its words from the column on,
// wrapped within 76 characters, below the option when it reaches the column.
TEST(HostCommandLine, HelpRowsAreWrappedBesideTheirOption)
{
    HostCommand host;
    std::string help = host.Run("--help").out;
    for (const char* row : {
             "\n  --backup PATH        the backup file instead of BOOTSEC.ORI here; the new\n"
             "                       one is written to PATH.$$$ beside it first\n",
             "\n  --yes                no keys: C, the proposed partition, Y, Y; any other\n"
             "                       question ends the run (exit status 1) unless one of\n"
             "                       these answers it:\n"
             "  --partition N        the partition to use, 0-3\n",
             "\n  --accept-geometry-mismatch\n"
             "                       Y to the warning on the BPB's geometry\n",
             "\n  -R, --restore         restore the boot sector from BOOTSEC.ORI (or\n"
             "                        --backup PATH)\n",
             "\n  -P                    accepted, no effect\n",
         })
        EXPECT_TRUE(Has(help, row)) << row << "\nnot in:\n" << help;
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 76u) << help.substr(start, end - start);
}

TEST(HostCommandLine, FaultyHostOptionsAreOneLineErrors)
{
    HostCommand host;
    host.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
    struct Case {
        std::string words, error;
    };
    for (const Case& c : std::vector<Case>{
             {"--disk d.img --bogus", "unknown option --bogus (see tessark --help)"},
             {"--disk=d.img --lists", "unknown option --lists (see tessark --help)"},
             {"--disk d.img --list=yes", "--list takes no value (see tessark --help)"},
             {"--dry-run= --disk d.img", "--dry-run takes no value (see tessark --help)"},
             {"--disk d.img --show-geometry=1", "--show-geometry takes no value (see tessark --help)"},
             {"--disk=", "--disk needs a value (see tessark --help)"},
             {"--disk ''", "--disk needs a value (see tessark --help)"},
             {"--disk d.img --geometry=", "--geometry needs a value (see tessark --help)"},
             {"--disk d.img --geometry ''", "--geometry needs a value (see tessark --help)"},
             {"--geometry 16/63 --disk d.img", "--geometry applies to the --disk before it, and there is none"},
             {"--disk d.img --geometry", "--geometry needs a value (see tessark --help)"},
             {"--disk d.img --=1", "unknown option -- (see tessark --help)"},
             {"-N --disk", "--disk needs a value (see tessark --help)"},
             {"--disk=d.img --geometry=16x63",
              "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not 16x63"},
             // The answers to the questions --yes does not answer go only with it.
             {"--disk d.img --partition 1", "--partition only goes with --yes or --check"},
             {"--disk d.img --continue-anyway", "--continue-anyway only goes with --yes"},
             {"--accept-geometry-mismatch --disk d.img", "--accept-geometry-mismatch only goes with --yes"},
             {"--disk d.img --overwrite-backup", "--overwrite-backup only goes with --yes"},
             {"--disk d.img -R --restore-anyway", "--restore-anyway only goes with --yes"},
             {"--yes --disk d.img --partition 4", "--partition takes a partition number, 0-3, not 4"},
             {"--yes --disk d.img --partition=01", "--partition takes a partition number, 0-3, not 01"},
             {"--yes --disk d.img --partition", "--partition needs a value (see tessark --help)"},
             {"--yes=1 --disk d.img", "--yes takes no value (see tessark --help)"},
             {"--disk d.img --backup=", "--backup needs a value (see tessark --help)"},
             {"--disk d.img --backup ''", "--backup needs a value (see tessark --help)"},
             // The long names of the program's switches: -HD:n's takes one digit.
             {"--disk d.img --restore=1", "--restore takes no value (see tessark --help)"},
             {"--disk d.img --no-backup=", "--no-backup takes no value (see tessark --help)"},
             {"--disk d.img --hard-disk", "--hard-disk needs a value (see tessark --help)"},
             {"--disk d.img --hard-disk=", "--hard-disk needs a value (see tessark --help)"},
             {"--disk d.img --hard-disk 10", "--hard-disk takes a hard disk number, 0-9, not 10"},
             {"--disk d.img --hard-disk=A", "--hard-disk takes a hard disk number, 0-9, not A"},
             {"--disk d.img --hard-disk -1", "--hard-disk takes a hard disk number, 0-9, not -1"},
             {"--disk d.img --hard-disk ' 1'", "--hard-disk takes a hard disk number, 0-9, not  1"},
             // Beside it no other hard disk, however it is written, wherever it stands.
             {"--disk d.img --hard-disk 1 -HD:0", "--hard-disk 1 and -HD:0 name two hard disks: give one"},
             {"-hd:0 --disk d.img --hard-disk=1", "-hd:0 and --hard-disk 1 name two hard disks: give one"},
             {"--hard-disk 1 --disk d.img /HD:A", "--hard-disk 1 and /HD:A name two hard disks: give one"},
             {"--disk d.img --hard-disk 0 --hard-disk 1", "--hard-disk 0 and --hard-disk 1 name two hard disks: give one"},
             {"--disk d.img -HD:0 -HD:1 --hard-disk 1", "-HD:0 and --hard-disk 1 name two hard disks: give one"},
             {"--disk d.img --hard-disk 1 -- -HD:2", "--hard-disk 1 and -HD:2 name two hard disks: give one"},
             {"--disk d.img --backup 'BOOTSEC.$$$'",
              "--backup cannot be BOOTSEC.$$$: the backup is written under that name first"},
             {"--disk d.img --backup " + std::string(256, 'x'),
              "--backup: the path has 256 characters, more than the 255 the program shows"},
             {"--disk d.img --backup \"$(printf 'a\\tb')\"",
              "--backup a\tb: the program shows the path, and it has characters that code page 437 lacks (control "
              "characters or letters outside it)"},
             {"--disk d.img --backup \"$(printf 'caf\\303\\251')\" --backup \"$(printf '\\342\\202\\254')\"",
              "--backup \u20ac: the program shows the path, and it has characters that code page 437 lacks (control "
              "characters or letters outside it)"},
         }) {
        HostCommandResult result = host.Run(c.words, "c\nyy");
        EXPECT_EQ(result.exitCode, 1) << c.words;
        EXPECT_EQ(result.err, "tessark: " + c.error + "\n") << c.words;
        EXPECT_EQ(result.out, "") << c.words;
    }
}
}  // namespace

namespace {
// The program counts its arguments in a byte, as TESSARK.COM's command line
// could not hold more: 255 are taken, the last one still acted on; 256 are
// refused before anything runs.
TEST(HostCommandLine, AtMost255ProgramArguments)
{
    HostCommand host;
    host.WriteDisk("a.img", Osr2Disk{{130, 16, 63}}.Make());
    host.WriteDisk("b.img", Osr2Disk{{130, 16, 63}}.Make());
    std::string words = "--disk a.img --disk b.img --";
    for (int n = 0; n < 254; ++n)
        words += " -P";
    HostCommandResult taken = host.Run(words + " -HD:1", "c\x1b");
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_TRUE(Has(taken.out, "   Partition table of hard disk [ 1 ]\n")) << taken.out;

    // A long name is one of the program's arguments too.
    for (const std::string& line :
         {words + " -P -HD:1", "--no-reset " + words + " -HD:1", "--hard-disk 1 " + words + " -P"}) {
        HostCommandResult refused = host.Run(line, "c\x1b");
        EXPECT_EQ(refused.exitCode, 1) << line.substr(0, 40);
        EXPECT_EQ(refused.err, "tessark: 256 program arguments: the program takes at most 255, as TESSARK.COM's "
                               "command line holds no more\n");
        EXPECT_EQ(refused.out, "");
    }
}
}  // namespace
