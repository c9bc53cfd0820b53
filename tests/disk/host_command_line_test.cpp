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
             {"-N --disk", "--disk needs a value (see tessark --help)"},
             {"--disk=d.img --geometry=16x63",
              "--geometry wants HEADS/SECTORS with 1-255 heads and 1-63 sectors per track, not 16x63"},
         }) {
        HostCommandResult result = host.Run(c.words, "c\nyy");
        EXPECT_EQ(result.exitCode, 1) << c.words;
        EXPECT_EQ(result.err, "tessark: " + c.error + "\n") << c.words;
        EXPECT_EQ(result.out, "") << c.words;
    }
}
}  // namespace
