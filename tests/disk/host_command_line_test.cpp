// The host program's command line as Linux disk tools read theirs: host
// options anywhere and as --name=value, "--" ending them, no run without a
// disk except for the help words, one-line errors for faulty options.
#include <gtest/gtest.h>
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
    HostCommandResult result = host.Run("--disk d.img -- --list", "x");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Has(result.out, "Unrecognised argument : --LIST")) << result.out;
    EXPECT_TRUE(Has(result.out, " Usage: TESSARK <-N> <-R> <-HD:n>")) << result.out;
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
    for (const char* option : {"--disk PATH", "--geometry H/S", "--show-geometry", "--list", "--dry-run", "--version"})
        EXPECT_TRUE(Has(help.out, "\n  " + std::string(option) + " ")) << option;
    EXPECT_EQ(host.Run("--version").exitCode, 0);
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

    HostCommandResult refused = host.Run(words + " -P -HD:1", "c\x1b");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessark: 256 program arguments: the program takes at most 255, as TESSARK.COM's command "
                           "line holds no more\n");
    EXPECT_EQ(refused.out, "");
}
}  // namespace
