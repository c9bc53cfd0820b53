// --dry-run: the whole dialogue, nothing written, and at the end exactly the
// bytes that the real run then changes (as cmp -l sees them).
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
using Changes = std::set<std::tuple<uint64_t, unsigned, unsigned>>;   // offset from 0, old, new

// The "offset  old  new" lines of the dry run's report (hexadecimal values).
Changes Listed(const std::string& out)
{
    Changes changes;
    std::istringstream lines(out.substr(out.find("\nDry run: nothing was written.\n")));
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long offset;
        unsigned before, after;
        char rest;
        if (std::sscanf(line.c_str(), " %llu %x %x%c", &offset, &before, &after, &rest) == 3)
            changes.insert({offset, before, after});
    }
    return changes;
}

// cmp -l: offsets from 1, values in octal.
Changes Compared(const HostCommand& host, const std::string& a, const std::string& b)
{
    EXPECT_NE(host.Shell("cmp -l " + a + " " + b + " >cmp.out"), 2);
    Changes changes;
    std::istringstream lines(HostCommand::Slurp(host.Path("cmp.out")));
    unsigned long long offset;
    unsigned before, after;
    while (lines >> offset >> std::oct >> before >> after >> std::dec)
        changes.insert({offset - 1, before, after});
    return changes;
}

// Every file of the folder but the run's own outputs, by name.
std::map<std::string, std::string> Files(const HostCommand& host)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(host.Folder()))
        if (entry.path().filename().string()[0] != '.')
            files[entry.path().filename()] = HostCommand::Slurp(entry.path());
    return files;
}

class HostDryRun : public testing::Test {
protected:
    void SetUp() override
    {
        host_.WriteDisk("d.img", Osr2Disk{{130, 16, 63}}.Make());
        ASSERT_EQ(host_.Shell("cp d.img ../" + Name("before.img")), 0);
    }
    void TearDown() override { std::filesystem::remove(host_.Folder() + "/../" + Name("before.img")); }
    std::string Name(const std::string& name) const
    {
        return std::filesystem::path(host_.Folder()).filename().string() + "-" + name;
    }
    HostCommand host_;
};

TEST_F(HostDryRun, InstallListsExactlyTheBytesTheInstallChanges)
{
    std::map<std::string, std::string> before = Files(host_);
    HostCommandResult dry = host_.Run("--disk d.img --dry-run", "c\nyy");
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(Files(host_), before) << "the dry run changed or made a file";
    EXPECT_NE(dry.out.find("\nDry run: nothing was written.\n"
                           "A real run would have written BOOTSEC.ORI (514 bytes) in the current directory.\n"
                           "A real run would write the sector at byte 32256 of hard disk 0 (d.img), changing "),
              std::string::npos) << dry.out;
    Changes listed = Listed(dry.out);
    EXPECT_FALSE(listed.empty());

    HostCommandResult real = host_.Run("--disk d.img", "c\nyy");
    ASSERT_EQ(real.exitCode, 0) << real.err;
    ASSERT_NE(real.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << real.out;
    EXPECT_EQ(listed, Compared(host_, "../" + Name("before.img"), "d.img"));

    // The restore, dry and real, the other way round; BOOTSEC.ORI stays.
    ASSERT_EQ(host_.Shell("cp d.img ../" + Name("before.img")), 0);
    before = Files(host_);
    HostCommandResult dryRestore = host_.Run("--dry-run --disk d.img -R", "c\nyy");
    EXPECT_EQ(dryRestore.exitCode, 0) << dryRestore.err;
    EXPECT_EQ(Files(host_), before);
    EXPECT_NE(dryRestore.out.find("\nA real run would write the sector at byte 32256 of hard disk 0 (d.img)"),
              std::string::npos) << dryRestore.out;
    Changes restoring = Listed(dryRestore.out);
    ASSERT_EQ(host_.Run("--disk d.img -R", "c\nyy").exitCode, 0);
    EXPECT_EQ(restoring, Compared(host_, "../" + Name("before.img"), "d.img"));
    EXPECT_EQ(restoring.size(), listed.size());
}

TEST_F(HostDryRun, AnExistingBackupAndADeclinedRunStayUntouched)
{
    std::ofstream(host_.Path("BOOTSEC.ORI"), std::ios::binary) << std::string(514, 'x');
    // A temporary file an interrupted run left: a real install deletes it.
    std::ofstream(host_.Path("BOOTSEC.$$$"), std::ios::binary) << "left over";
    std::map<std::string, std::string> before = Files(host_);
    HostCommandResult overwrite = host_.Run("--disk d.img --dry-run", "c\nyyy");
    EXPECT_NE(overwrite.out.find("Overwrite ?"), std::string::npos) << overwrite.out;
    EXPECT_EQ(Files(host_), before);
    EXPECT_FALSE(Listed(overwrite.out).empty());

    // The backup a real run would overwrite is only read.
    if (HostCommand::HasStrace()) {
        EXPECT_EQ(host_.OpenModes("--disk d.img --dry-run", "c\nyyy", "BOOTSEC.ORI"), "O_RDONLY");
    }
    EXPECT_EQ(Files(host_), before);

    HostCommandResult declined = host_.Run("--disk d.img --dry-run", "c\nyn");
    EXPECT_EQ(declined.exitCode, 0);
    EXPECT_EQ(Files(host_), before);
    EXPECT_NE(declined.out.find("\nDry run: nothing was written.\nThe run ended before a sector write.\n"),
              std::string::npos) << declined.out;
}
}  // namespace

// A read-only BOOTSEC.ORI stops a dry run as it stops the install.
TEST_F(HostDryRun, AReadOnlyBackupStopsItAsItStopsTheInstall)
{
    std::ofstream(host_.Path("BOOTSEC.ORI"), std::ios::binary) << std::string(514, 'x');
    ASSERT_EQ(chmod(host_.Path("BOOTSEC.ORI").c_str(), 0444), 0);
    HostCommandResult dry = host_.Run("--disk d.img --dry-run", "c\nyy");
    HostCommandResult real = host_.Run("--disk d.img", "c\nyy");
    EXPECT_NE(real.out.find(" Disk is write protected ! Cannot save boot sector !"), std::string::npos) << real.out;
    EXPECT_EQ(dry.out.substr(0, dry.out.find("\nDry run: nothing was written.\n")), real.out);
    EXPECT_EQ(dry.exitCode, real.exitCode);
}

// A file the host will not touch stops a dry run as it stops the real run:
// the same screen, exit 1 and the same reason, nothing changed.
TEST_F(HostDryRun, AFileTheHostWillNotTouchStopsItAsItStopsTheRun)
{
    struct Case {
        const char* name;
        std::string stage, words, keys, reason;
    };
    const std::string leftAlone = ": tessark leaves it as it is; nothing was written to the disk\n";
    for (const Case& c : std::vector<Case>{
             {"a link as the backup", "ln -s d.img BOOTSEC.ORI", "", "c\nyy",
              "tessark: BOOTSEC.ORI is a symbolic link, not a regular file" + leftAlone},
             {"a link as the backup to restore", "ln -s d.img BOOTSEC.ORI", "-R", "c\nyy",
              "tessark: BOOTSEC.ORI is a symbolic link, not a regular file" + leftAlone},
             {"the disk as the backup", "ln d.img BOOTSEC.ORI", "", "c\nyy",
              "tessark: BOOTSEC.ORI is the disk d.img under another name" + leftAlone},
             {"the disk as the temporary file", "ln d.img 'BOOTSEC.$$$'", "", "c\nyy",
              "tessark: BOOTSEC.$$$ is the disk d.img under another name" + leftAlone},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host_.Shell(c.stage), 0);
        std::map<std::string, std::string> before = Files(host_);
        HostCommandResult dry = host_.Run("--disk d.img --dry-run " + c.words, c.keys);
        HostCommandResult real = host_.Run("--disk d.img " + c.words, c.keys);
        EXPECT_EQ(real.exitCode, 1);
        EXPECT_EQ(real.err, c.reason);
        EXPECT_EQ(dry.exitCode, 1);
        EXPECT_EQ(dry.err, c.reason);
        EXPECT_EQ(dry.out.substr(0, dry.out.find("\nDry run: nothing was written.\n")), real.out);
        EXPECT_EQ(Files(host_), before);
        EXPECT_EQ(host_.Shell("cmp -s d.img ../" + Name("before.img")), 0) << "the disk changed";
        ASSERT_EQ(host_.Shell("rm -f BOOTSEC.ORI 'BOOTSEC.$$$'"), 0);
    }
}
