// BOOTSEC.ORI as the host finds it: a symbolic link, a folder or FIFO, one
// of the disks under another name, a name in lower case. A link is never
// followed and a disk never taken for the backup, on install and restore:
// the host program ends the run there itself (exit 1, the reason on
// standard error), while the program on the scripted PC, which plays DOS,
// finds a file that does not open, as DOS answers for a folder.
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const std::vector<uint8_t> Notes = {'k', 'e', 'e', 'p', '\n'};

Scenario OnDisk(std::string name, std::string keys, std::vector<std::string> arguments)
{
    Scenario scenario;
    scenario.name = std::move(name);
    scenario.keys = Keys(keys);
    scenario.arguments = std::move(arguments);
    scenario.disks = {Disk.Make()};
    scenario.runs = InProcess | HostBinary;
    return scenario;
}

// Install up to the backup; restore up to the loading.
Scenario Install(std::string name) { return OnDisk(std::move(name), "c\ryyy", {}); }
Scenario Restore(std::string name) { return OnDisk(std::move(name), "c\ryy", {"-R"}); }

const std::string RestoreClosing = " Aborted.\n";
// Where the host stops: at the step that would have opened the file.
const std::string BackingUp = " ■■■ Backing up old boot sector to \"BOOTSEC.ORI\" ...\n";
const std::string Restoring = "\n                     ■■■ Restoring old boot sector ■■■\n";
// DOS's answers for a file that does not open.
const std::string WriteProtected = "\n Disk is write protected ! Cannot save boot sector !\n\n"
                                   " Programm aborted. Rerun with -N to override backup of old boot sector.\n";
const std::string NotFound = " The boot sector backup file \"BOOTSEC.ORI\" was not found !\n\n" + RestoreClosing;

std::string HostReason(const std::string& file, const std::string& what)
{
    return "tessark: " + file + " " + what + ": tessark leaves it as it is; nothing was written to the disk\n";
}
// The disk's path is the workspace's, DISK in the expected reason.
const std::string UnderAnotherName = "is the disk DISK under another name";

// The screen ends with `last`, the disk is as it was and the current
// directory's regular files as they were.
void ExpectEnding(const Scenario& scenario, const Outcome& outcome, const std::string& last,
                  const std::string& diskAlias)
{
    EXPECT_EQ(outcome.screen.substr(outcome.screen.size() - std::min(last.size(), outcome.screen.size())), last);
    ExpectDisksUnchanged(scenario, outcome);
    std::map<std::string, std::vector<uint8_t>> files = outcome.filesAfter;
    if (files.count(diskAlias)) {   // the disk image itself, under this name
        EXPECT_EQ(files.at(diskAlias).size(), scenario.disks[0].geometry.Bytes());
        files.erase(diskAlias);
    }
    EXPECT_EQ(files, scenario.files);
}

// The program's own ending: `last`, exit code 0.
Check Refused(Scenario scenario, std::string last, std::string diskAlias = "BOOTSEC.ORI")
{
    return [scenario, last, diskAlias](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        ExpectEnding(scenario, outcome, last, diskAlias);
    };
}

// The disk image's path, which lies in a scratch folder, as DISK.
std::string WithoutDiskPath(std::string text)
{
    const std::string name = "/disk0.img";
    size_t at = text.find(name);
    if (at == std::string::npos)
        return text;
    size_t start = text.rfind(' ', at) + 1;   // the path starts after a blank (or at 0)
    return text.replace(start, at + name.size() - start, "DISK");
}

// The host's: the screen up to `last`, exit code 1 and `reason` on standard error.
Check HostRefused(Scenario scenario, std::string last, std::string reason, std::string diskAlias = "BOOTSEC.ORI")
{
    return [scenario, last, reason, diskAlias](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(WithoutDiskPath(outcome.standardError), reason);
        ExpectEnding(scenario, outcome, last, diskAlias);
    };
}

void Link(const std::string& directory, const char* target, const char* name)
{
    if (symlink(target, (directory + "/" + name).c_str()) != 0)
        throw std::runtime_error("cannot make a link");
}

std::vector<ScenarioCase> StrangeFileCases()
{
    std::vector<ScenarioCase> cases;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> stage;
        std::string reason;
        bool onDos = true;   // DOS could hold such a file: the scripted PC runs it too
    };
    for (const Case& c : std::vector<Case>{
             {"a symbolic link to another file", [](const std::string& d) { Link(d, "notes.txt", "BOOTSEC.ORI"); },
              "is a symbolic link, not a regular file"},
             {"a dangling symbolic link", [](const std::string& d) { Link(d, "gone", "BOOTSEC.ORI"); },
              "is a symbolic link, not a regular file"},
             {"a folder", [](const std::string& d) { mkdir((d + "/BOOTSEC.ORI").c_str(), 0755); },
              "is a folder, not a regular file"},
             {"a FIFO", [](const std::string& d) { mkfifo((d + "/BOOTSEC.ORI").c_str(), 0644); },
              "is not a regular file"},
             {"the disk image under another name",
              [](const std::string& d) { link((d + "/../disk0.img").c_str(), (d + "/BOOTSEC.ORI").c_str()); },
              UnderAnotherName, false},
         }) {
        std::string reason = HostReason("BOOTSEC.ORI", c.reason);
        for (unsigned run : {HostBinary, InProcess}) {
            if (run == InProcess && !c.onDos)
                continue;
            const char* where = run == HostBinary ? "" : "as on DOS, ";
            Scenario install = Install(std::string(where) + "install: BOOTSEC.ORI is " + c.what);
            install.files["notes.txt"] = Notes;
            install.stage = c.stage;
            install.runs = run;
            cases.push_back({install, run == HostBinary ? HostRefused(install, BackingUp, reason)
                                                        : Refused(install, WriteProtected)});

            Scenario restore = Restore(std::string(where) + "restore: BOOTSEC.ORI is " + c.what);
            restore.files["notes.txt"] = BackupFile(Disk.Osr2BootSector(), 0, 0);   // a good backup behind the link
            restore.stage = c.stage;
            restore.runs = run;
            cases.push_back({restore, run == HostBinary ? HostRefused(restore, Restoring, reason)
                                                        : Refused(restore, NotFound)});
        }
    }

    // A link planted as the temporary file is removed, not written through.
    Scenario temporaryLink = Install("a symbolic link as the temporary file is not followed");
    temporaryLink.files["notes.txt"] = Notes;
    temporaryLink.stage = [](const std::string& d) { Link(d, "notes.txt", "BOOTSEC.$$$"); };
    cases.push_back({temporaryLink, [](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(outcome.screen.find("New boot sector successfully installed !"), std::string::npos);
        EXPECT_EQ(outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{
                                          {"notes.txt", Notes},
                                          {"BOOTSEC.ORI", BackupFile(Disk.Osr2BootSector(), 0, 0)}}));
    }});

    // The disk under the temporary file's name keeps that name: the stale
    // temporary file's delete stops short of it.
    Scenario temporaryDisk = Install("the disk image as the temporary file is not deleted");
    temporaryDisk.files["BOOTSEC.ORI"] = BackupFile(Disk.Osr2BootSector(), 3, 2);
    temporaryDisk.stage = [](const std::string& d) {
        link((d + "/../disk0.img").c_str(), (d + "/BOOTSEC.$$$").c_str());
    };
    temporaryDisk.runs = HostBinary;
    cases.push_back({temporaryDisk,
                     HostRefused(temporaryDisk,
                                 "  WARNING ! The file \"BOOTSEC.ORI\" already exists ! Overwrite ? (Y/n) -> Yes\n",
                                 HostReason("BOOTSEC.$$$", UnderAnotherName), "BOOTSEC.$$$")});

    // DOS denies access to a folder: it is there but does not open, so the
    // backup stops as a create of it would, before anything is written,
    // with no question about it. A restore finds no backup.
    auto folder = [](const std::string& d) { mkdir((d + "/BOOTSEC.ORI").c_str(), 0755); };
    Scenario dosFolder = Install("on DOS: a folder BOOTSEC.ORI stops the backup before it starts");
    dosFolder.stage = folder;
    dosFolder.runs = DosProgram;
    cases.push_back({dosFolder, [dosFolder, refused = Refused(dosFolder, WriteProtected)](const Outcome& outcome) {
        refused(outcome);
        EXPECT_EQ(outcome.screen.find("Overwrite ?"), std::string::npos);
    }});
    Scenario dosFolderRestore = Restore("on DOS: a folder BOOTSEC.ORI is no backup to restore");
    dosFolderRestore.stage = folder;
    dosFolderRestore.runs = DosProgram;
    cases.push_back({dosFolderRestore, Refused(dosFolderRestore, NotFound)});

    // A lower-case backup is the one asked about and replaced.
    Scenario lowerCase = Install("install: bootsec.ori is asked about and replaced");
    lowerCase.files["bootsec.ori"] = {1, 2, 3};
    cases.push_back({lowerCase, [](const Outcome& outcome) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(outcome.transcript.find(" ■■■ Backing up old boot sector to \"bootsec.ori\" ...\n"
                                          "  WARNING ! The file \"bootsec.ori\" already exists ! Overwrite ? (Y/n) -> Yes\n"),
                  std::string::npos);
        EXPECT_EQ(outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{
                                          {"bootsec.ori", BackupFile(Disk.Osr2BootSector(), 0, 0)}}));
    }});
    return cases;
}
}  // namespace

SCENARIO_TABLE(BackupFileOnTheHost, StrangeFileCases);
