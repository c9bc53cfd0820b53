// build/tessark --yes: the dialogue without keys. It answers the questions
// every install and restore asks (C, the proposed partition, Y, Y) and ends
// the run at any other, before the key and before anything more is written,
// unless the option that answers that question is given. And --backup PATH:
// the backup, and its temporary file, at that path instead of BOOTSEC.ORI.
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"

namespace {
const DiskGeometry Geometry{130, 16, 63};
const Osr2Disk Disk{Geometry};
const Sector Osr2 = Disk.Osr2BootSector();
const Sector Dos = FatBootSector("MSDOS5.0", "FAT16   ", 40000, Disk.dosStart, Geometry);

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::string Bytes(const Sector& sector) { return {sector.begin(), sector.end()}; }

// The image with one sector replaced.
std::string WithSector(std::string image, uint32_t lba, const Sector& sector)
{
    image.replace(size_t(lba) * 512, 512, Bytes(sector));
    return image;
}

// The last line of the transcript that holds more than blanks, without
// its trailing blanks: where the run stopped.
std::string LastLine(const std::string& out)
{
    std::string text = out.substr(0, out.find_last_not_of(" \n") + 1);
    return text.substr(text.rfind('\n') + 1);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in a folder, its dot files (the runner's own) left out.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.')
            names.insert(name);
    }
    return names;
}

// Partition 0 holds DOS's sector: nothing is proposed.
DiskSpec NothingProposed()
{
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] = FatBootSector("MSDOS5.0", "FAT16   ", 2048193, Disk.osr2Start, Geometry);
    return disk;
}

// Partition 0 is proposed, but its file system type is not FAT16's.
DiskSpec UnusualSector()
{
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] = FatBootSector("MSWIN4.1", "FAT12   ", 2048193, Disk.osr2Start, Geometry);
    return disk;
}

// Partition 0's BPB says 32 sectors per track on this 16/63 disk.
DiskSpec GeometryMismatch()
{
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] =
        FatBootSector("MSWIN4.1", "FAT16   ", 2048193, Disk.osr2Start, {Geometry.cylinders, 16, 32});
    return disk;
}

const std::string PartitionNotProposed =
    "tessark: --yes does not answer the partition prompt: no partition is proposed; give --partition N (0-3) to "
    "choose one\n";
const std::string ContinueAnywayNotGiven =
    "tessark: --yes does not answer \"Continue anyway ?\": the boot sector does not look like Windows 95 OSR2's, "
    "or holds NT's loader; give --continue-anyway to replace it all the same\n";
// The backup file named as it is in the folder.
std::string OverwriteNotGiven(const std::string& backup)
{
    return "tessark: --yes does not answer \"Overwrite ?\": " + backup + " already exists; give --overwrite-backup "
           "to replace it, or --backup PATH to save elsewhere\n";
}

const std::string GeometryNotGiven =
    "tessark: --yes does not answer the geometry warning: the boot sector's geometry is not the disk's; give "
    "--accept-geometry-mismatch to install all the same\n";
const std::string RestoreNotGiven =
    "tessark: --yes does not answer the restore warning: the backup does not belong to this partition; give "
    "--restore-anyway to write it all the same\n";

const char GeometryPrompt[] = "   Continue anyway ? (y/N)   The PC may not boot !   ->";
const char RestorePrompt[] = "   Restore anyway ? (y/N)   Data may be lost !   ->";
const char PartitionPrompt[] = " Please choose partition to install the new boot sector (0..3) ->";
const char ContinuePrompt[] = "   Continue anyway ? (y/N)   Data may be lost !   ->";
const char OverwritePrompt[] = "  WARNING ! The file \"BOOTSEC.ORI\" already exists ! Overwrite ? (Y/n) ->";
const char LowerCaseOverwritePrompt[] = "  WARNING ! The file \"bootsec.ori\" already exists ! Overwrite ? (Y/n) ->";
const char Done[] = " New boot sector successfully installed ! All done.";

// Each question --yes does not answer ends the run at its prompt, with the
// option that answers it named on standard error; that option answers it.
// Standard input is /dev/null throughout.
TEST(HostYes, EachQuestionItDoesNotAnswerEndsTheRunUnlessItsOptionIsGiven)
{
    const std::vector<uint8_t> earlier = BackupFile(Osr2, 3, 2);
    struct Case {
        const char* name;
        DiskSpec disk;
        const char* earlierBackup;   // its name, or none
        std::string options;
        int exitCode;
        std::string err, lastLine;
        uint32_t written;   // the sector the run installs, 0 for none
        Sector old;         // what was there, which the backup holds
    };
    for (const Case& c : std::vector<Case>{
             {"nothing proposed", NothingProposed(), nullptr, "", 1, PartitionNotProposed, PartitionPrompt, 0, {}},
             {"nothing proposed, a partition given", NothingProposed(), nullptr, "--partition 0", 1,
              ContinueAnywayNotGiven, ContinuePrompt, 0, {}},
             {"nothing proposed, a partition given and the warning answered", NothingProposed(), nullptr,
              "--partition=0 --continue-anyway", 0, "", Done, Disk.osr2Start,
              NothingProposed().sectors.at(Disk.osr2Start)},
             {"another partition than the proposed one", Disk.Make(), nullptr, "--partition 1 --continue-anyway", 0, "",
              Done, Disk.dosStart, Dos},
             {"an unusual sector", UnusualSector(), nullptr, "", 1, ContinueAnywayNotGiven, ContinuePrompt, 0, {}},
             {"an unusual sector, the warning answered", UnusualSector(), nullptr, "--continue-anyway", 0, "", Done,
              Disk.osr2Start, UnusualSector().sectors.at(Disk.osr2Start)},
             {"an earlier backup", Disk.Make(), "BOOTSEC.ORI", "", 1, OverwriteNotGiven("BOOTSEC.ORI"), OverwritePrompt,
              0, {}},
             {"an earlier backup, overwriting it", Disk.Make(), "BOOTSEC.ORI", "--overwrite-backup", 0, "", Done,
              Disk.osr2Start, Osr2},
             // A FAT file system mounted with lower-case names: the file is
             // BOOTSEC.ORI to the program, and named as it is.
             {"an earlier backup in lower case", Disk.Make(), "bootsec.ori", "", 1, OverwriteNotGiven("bootsec.ori"),
              LowerCaseOverwritePrompt, 0, {}},
             {"an earlier backup in lower case, overwriting it", Disk.Make(), "bootsec.ori", "--overwrite-backup", 0, "",
              Done, Disk.osr2Start, Osr2},
             {"a BPB whose geometry is not the disk's", GeometryMismatch(), nullptr, "", 1, GeometryNotGiven,
              GeometryPrompt, 0, {}},
             {"a BPB whose geometry is not the disk's, the warning answered", GeometryMismatch(), nullptr,
              "--accept-geometry-mismatch", 0, "", Done, Disk.osr2Start, GeometryMismatch().sectors.at(Disk.osr2Start)},
             {"the usual disk", Disk.Make(), nullptr, "", 0, "", Done, Disk.osr2Start, Osr2},
         }) {
        SCOPED_TRACE(c.name);
        HostCommand host;
        std::string image = host.WriteDisk("d.img", c.disk);
        std::string before = HostCommand::Slurp(image);
        const std::string backup = c.earlierBackup ? c.earlierBackup : "BOOTSEC.ORI";
        if (c.earlierBackup)
            WriteWholeFile(host.Path(backup), earlier);
        HostCommandResult result = host.RunWithoutInput("--yes --disk d.img " + c.options);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(LastLine(result.out), c.lastLine) << result.out;
        if (c.written == 0) {
            EXPECT_TRUE(HostCommand::Slurp(image) == before) << "the disk was written";
            if (c.earlierBackup) {
                EXPECT_TRUE(HostCommand::Slurp(host.Path(backup)) == Bytes(earlier)) << "the backup changed";
            }
            std::set<std::string> files = {"d.img"};
            if (c.earlierBackup)
                files.insert(backup);
            EXPECT_EQ(FilesIn(host.Folder()), files);
        } else {
            EXPECT_TRUE(HostCommand::Slurp(image) == WithSector(before, c.written, Installed(c.old)));
            uint8_t partition = c.written == Disk.osr2Start ? 0 : 1;
            EXPECT_TRUE(HostCommand::Slurp(host.Path(backup)) == Bytes(BackupFile(c.old, 0, partition)));
            EXPECT_EQ(FilesIn(host.Folder()), (std::set<std::string>{"d.img", backup}));
        }
    }
}

// Partition 1 is a FAT32 one, or partition 0 is.
DiskSpec WithFat32(int partition = 1)
{
    DiskSpec disk = Disk.Make();
    uint32_t start = partition == 0 ? Disk.osr2Start : Disk.dosStart;
    disk.sectors[0] = MasterBootRecord({EntryAt(Geometry, Disk.osr2Start, partition == 0 ? 0x0C : 6, 60000, true),
                                        EntryAt(Geometry, Disk.dosStart, partition == 1 ? 0x0C : 6, 40000)});
    disk.sectors[start] = FatBootSector("MSWIN4.1", "FAT32   ", 40000, start, Geometry);
    return disk;
}

// Partition 0 carries the new sector already.
DiskSpec AlreadyInstalled()
{
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] = Installed(Osr2);
    return disk;
}

const char NoChanges[] = "No changes were made. Aborted.";

// How each ending of a run with --yes tells its script: written, or the
// state asked for holding already, exit 0 with its line on standard output
// (with --quiet, alone); written nothing because something was refused or
// missing, exit 1 and one line on standard error that says why. With
// --quiet no transcript; without it, the transcript ends as the page did.
TEST(HostYes, EachEndingTellsItsScriptByItsExitStatusAndOneLine)
{
    const std::vector<uint8_t> saved = BackupFile(Osr2, 0, 0);
    struct Case {
        const char* name;
        DiskSpec disk;
        std::vector<uint8_t> backup;   // BOOTSEC.ORI's bytes, or none
        std::string words;
        int exitCode;
        std::string out, err;   // with --quiet; without it err is the same and out the transcript
        std::string lastLine;   // of the transcript
        Sector written;         // what partition 0 holds after it; the disk unchanged when empty
    };
    const Sector none{};
    for (const Case& c : std::vector<Case>{
             {"an install", Disk.Make(), {}, "", 0, std::string(Done + 1) + "\n", "", Done, Installed(Osr2)},
             {"a partition with the new sector already", AlreadyInstalled(), {}, "", 0,
              "The new boot sector is already installed on this partition.\n", "", NoChanges, none},
             {"a restore", AlreadyInstalled(), saved, "-R", 0, std::string(Done + 1) + "\n", "", Done, Osr2},
             {"a FAT32 partition", WithFat32(), {}, "--partition 1", 1, "",
              "tessark: ERROR:  A Windows(R)95 FAT32 partition cannot be used !!\n", NoChanges, none},
             {"an empty partition", Disk.Make(), {}, "--partition 2", 1, "",
              "tessark: ERROR:  An empty partition cannot be used !!\n", NoChanges, none},
             {"no such hard disk", Disk.Make(), {}, "-HD:1", 1, "",
              "tessark: hard disk 1 is not named: --disk PATH names hard disks 0, 1, ... in order, and only 1 disk "
              "is named\n",
              " Hard disk 1 not found !  Aborted.", none},
             {"-HD: without its number", Disk.Make(), {}, "-HD:", 1, "", "tessark: Missing argument in -HD:n !\n",
              "        -NORESET .. do not reset disk before reading/writing", none},
             {"a restore without its backup", AlreadyInstalled(), {}, "-R", 1, "",
              "tessark: The boot sector backup file \"BOOTSEC.ORI\" was not found !\n", " Aborted.", none},
             // A message of two paragraphs, both in the line.
             {"a restore from a backup cut short", AlreadyInstalled(), {1, 2, 3, 4, 5}, "-R", 1, "",
              "tessark: The boot sector backup file \"BOOTSEC.ORI\" has an incorrect size ! Current size: 5 bytes  "
              "-- expected: 514 bytes\n",
              " Aborted.", none},
             {"a backup that cannot be created", Disk.Make(), {}, "--backup gone/b.ori", 1, "",
              "tessark: Disk is write protected ! Cannot save boot sector !\n",
              " Programm aborted. Rerun with -N to override backup of old boot sector.", none},
             {"a question --yes does not answer", Disk.Make(), {}, "--partition 1", 1, "", ContinueAnywayNotGiven,
              ContinuePrompt, none},
         }) {
        for (bool quiet : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? ", --quiet" : ""));
            HostCommand host;
            std::string image = host.WriteDisk("d.img", c.disk);
            std::string before = HostCommand::Slurp(image);
            if (!c.backup.empty())
                WriteWholeFile(host.Path("BOOTSEC.ORI"), c.backup);
            HostCommandResult result =
                host.RunWithoutInput("--yes --disk d.img " + c.words + (quiet ? " --quiet" : ""));
            EXPECT_EQ(result.exitCode, c.exitCode);
            EXPECT_EQ(result.err, c.err);
            if (quiet) {
                EXPECT_EQ(result.out, c.out);
            } else {
                EXPECT_EQ(LastLine(result.out), c.lastLine) << result.out;
            }
            std::set<std::string> files = {"d.img"};
            if (!c.backup.empty() || c.written != none)
                files.insert("BOOTSEC.ORI");
            EXPECT_EQ(FilesIn(host.Folder()), files);
            if (c.written == none) {
                EXPECT_TRUE(HostCommand::Slurp(image) == before) << "the disk was written";
            } else {
                EXPECT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, c.written));
                EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == Bytes(saved));
            }
            if (!c.backup.empty()) {
                EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == Bytes(c.backup));
            }
        }
    }
}

// Without --yes, --quiet is refused before any disk is read: the run it
// would quieten shows its dialogue, and --list and --show-geometry print
// only what is asked.
TEST(HostYes, QuietWithoutYesIsRefused)
{
    HostCommand host;
    host.WriteDisk("d.img", Disk.Make());
    for (const char* words : {"--quiet --disk d.img", "--list --quiet --disk d.img", "--show-geometry --disk d.img --quiet"}) {
        SCOPED_TRACE(words);
        HostCommandResult result = host.RunWithoutInput(words);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tessark: --quiet only goes with --yes\n");
    }
}

// A script over three images, as a user writes one: it tells from the
// exit status alone which image holds the new sector now and which was
// refused; the line on standard output tells installed from installed
// already.
TEST(HostYes, AScriptTellsTheImagesApartByExitStatus)
{
    HostCommand host;
    host.WriteDisk("fresh.img", Disk.Make());
    host.WriteDisk("done.img", AlreadyInstalled());
    host.WriteDisk("fat32.img", WithFat32(0));
    std::string script = "for image in fresh done fat32; do "
                         "  if line=$(ASAN_OPTIONS=detect_leaks=0 " TESSARK_HOST_BINARY
                         " --yes --quiet --partition 0 --disk $image.img --backup $image.ori 2>/dev/null"
                         " </dev/null); then echo \"$image ok: $line\"; else echo \"$image refused ($?)\"; fi; "
                         "done >verdicts";
    ASSERT_EQ(host.Shell(script), 0);
    EXPECT_EQ(HostCommand::Slurp(host.Path("verdicts")),
              "fresh ok: New boot sector successfully installed ! All done.\n"
              "done ok: The new boot sector is already installed on this partition.\n"
              "fat32 refused (1)\n");
}

// --yes takes no key at all: keys waiting on standard input that would end
// the run at once are left unread.
TEST(HostYes, KeysOnStandardInputAreNotRead)
{
    HostCommand host;
    std::string image = host.WriteDisk("d.img", Disk.Make());
    std::string before = HostCommand::Slurp(image);
    HostCommandResult result = host.Run("--yes --disk d.img", "x\x1bn");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(LastLine(result.out), Done);
    EXPECT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, Installed(Osr2)));
}

// Ctrl-C still ends a run without keys, at the next screen output after
// it: here the signal comes as the new backup is flushed, and the run ends
// with "^C" and exit status 255 after the backup, before the disk is
// written.
TEST(HostYes, CtrlCStillEndsTheRun)
{
    if (!HostCommand::HasStrace())
        GTEST_SKIP() << "strace is missing (Debian: strace): no signal can be sent at a chosen point";
    HostCommand host;
    std::string image = host.WriteDisk("d.img", Disk.Make());
    std::string before = HostCommand::Slurp(image);
    int status = host.Shell("ASAN_OPTIONS=detect_leaks=0 timeout 120 strace -qq -o /dev/null -e trace=fsync "
                            "-e inject=fsync:signal=SIGINT:when=1 " TESSARK_HOST_BINARY
                            " --yes --disk d.img </dev/null >out.txt 2>err.txt");
    std::string out = HostCommand::Slurp(host.Path("out.txt"));
    EXPECT_EQ(status, 255) << HostCommand::Slurp(host.Path("err.txt"));
    EXPECT_TRUE(EndsWith(LastLine(out), "^C")) << out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before);
    EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == Bytes(BackupFile(Osr2, 0, 0)));
}

// An install and its restore, neither with a single key; the restore's
// press-C question, the recorded partition and both Y's answered.
TEST(HostYes, AnInstallAndItsRestoreWithoutStandardInput)
{
    HostCommand host;
    std::string image = host.WriteDisk("d.img", Disk.Make());
    std::string before = HostCommand::Slurp(image);
    HostCommandResult install = host.RunWithoutInput("--yes --disk d.img");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.err, "");
    EXPECT_NE(install.out.find(" If all this is true you may now press <C> to continue, any other key to exit.\n\n ->\n"),
              std::string::npos) << "the instruction page's C is not echoed\n" << install.out;
    EXPECT_NE(install.out.find("  Do you want to proceed (y/N)   -> Yes\n"), std::string::npos) << install.out;
    ASSERT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, Installed(Osr2)));

    HostCommandResult restore = host.RunWithoutInput("--disk d.img -R --yes");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.err, "");
    EXPECT_EQ(LastLine(restore.out), Done) << restore.out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before) << restore.out;
    EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == Bytes(BackupFile(Osr2, 0, 0)));
}

// After the install, Linux mounts the partition and marks its file system
// in use (bit 0 of byte 25h, left set as after an unclean unmount): still
// the file system the backup was made on, so --list calls the backup its
// own and -R --yes puts the old sector back, its byte 25h as saved.
TEST(HostYes, ARestoreAfterLinuxMarkedTheFileSystemInUse)
{
    HostCommand host;
    std::string image = host.WriteDisk("d.img", Disk.Make());
    std::string before = HostCommand::Slurp(image);
    ASSERT_EQ(host.RunWithoutInput("--yes --disk d.img").exitCode, 0);
    Sector mounted = Installed(Osr2);
    mounted[EbpbFlags] |= 0x01;
    std::string marked = WithSector(before, Disk.osr2Start, mounted);
    WriteWholeFile(image, std::vector<uint8_t>(marked.begin(), marked.end()));

    HostCommandResult list = host.Run("--list --disk d.img");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("              BOOTSEC.ORI: holds its old boot sector\n"), std::string::npos) << list.out;

    HostCommandResult restore = host.RunWithoutInput("--disk d.img -R --yes");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(restore.err, "");
    EXPECT_EQ(restore.out.find("WARNING"), std::string::npos) << restore.out;
    EXPECT_EQ(LastLine(restore.out), Done) << restore.out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before) << "the sector is not the one saved";
}

// The backup of another disk's file system: --yes stops at the restore's
// warning, and --restore-anyway answers it.
TEST(HostYes, ARestoreOfAnotherDisksBackupStopsAtItsWarning)
{
    HostCommand host;
    const Osr2Disk other{{130, 32, 63}};
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] = Installed(Osr2);
    std::string image = host.WriteDisk("d.img", disk);
    std::string before = HostCommand::Slurp(image);
    WriteWholeFile(host.Path("BOOTSEC.ORI"), BackupFile(other.Osr2BootSector(), 0, 0));

    HostCommandResult stopped = host.RunWithoutInput("--yes -R --disk d.img");
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.err, RestoreNotGiven);
    EXPECT_EQ(LastLine(stopped.out), RestorePrompt) << stopped.out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before);

    HostCommandResult restored = host.RunWithoutInput("--yes -R --disk d.img --restore-anyway");
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, other.Osr2BootSector()))
        << restored.out;
}

// A restore whose backup names no partition 0-3 proposes none: --yes
// stops there, and --partition answers.
TEST(HostYes, ARestoreWithNoPartitionRecordedTakesItFromPartition)
{
    HostCommand host;
    DiskSpec disk = Disk.Make();
    disk.sectors[Disk.osr2Start] = Installed(Osr2);
    std::string image = host.WriteDisk("d.img", disk);
    std::string before = HostCommand::Slurp(image);
    WriteWholeFile(host.Path("BOOTSEC.ORI"), BackupFile(Osr2, 0, 9));

    HostCommandResult stopped = host.RunWithoutInput("--yes -R --disk d.img");
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.err, PartitionNotProposed);
    EXPECT_TRUE(EndsWith(LastLine(stopped.out), "boot sector to (0..3) ->")) << stopped.out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before);

    HostCommandResult restored = host.RunWithoutInput("--yes -R --disk d.img --partition 0");
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, Osr2)) << restored.out;
}

// The README's scripted install, run on a second disk in the folder where
// the first one's backup lies: refused at "Overwrite ?", the first disk's
// only backup kept; saved elsewhere with --backup, and the first disk
// restored from its own.
TEST(HostYes, TheSecondDisksInstallKeepsTheFirstOnesBackup)
{
    HostCommand host;
    const Osr2Disk second{{130, 32, 63}};
    std::string a = host.WriteDisk("A.img", Disk.Make()), b = host.WriteDisk("B.img", second.Make());
    std::string aBefore = HostCommand::Slurp(a), bBefore = HostCommand::Slurp(b);
    ASSERT_EQ(host.RunWithoutInput("--yes --disk A.img").exitCode, 0);
    const std::string aBackup = Bytes(BackupFile(Osr2, 0, 0));
    ASSERT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == aBackup);

    HostCommandResult refused = host.RunWithoutInput("--yes --disk B.img");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, OverwriteNotGiven("BOOTSEC.ORI"));
    EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == aBackup) << "A's only backup is gone";
    EXPECT_TRUE(HostCommand::Slurp(b) == bBefore);

    HostCommandResult elsewhere = host.RunWithoutInput("--yes --disk B.img --backup B.ORI");
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    EXPECT_TRUE(HostCommand::Slurp(host.Path("B.ORI")) == Bytes(BackupFile(second.Osr2BootSector(), 0, 0)));
    EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.ORI")) == aBackup);
    EXPECT_EQ(host.RunWithoutInput("--yes --disk A.img -R").exitCode, 0);
    EXPECT_TRUE(HostCommand::Slurp(a) == aBefore);
}

// --backup PATH: the install saves there and the restore reads from there,
// the screen names the path, and nothing lands in the current folder. The
// temporary file is PATH.$$$: a stale one there goes, a BOOTSEC.$$$ in the
// current folder is not the run's.
TEST(HostBackupPath, InstallAndRestoreUseThePath)
{
    HostCommand host;
    std::string image = host.WriteDisk("d.img", Disk.Make());
    std::string before = HostCommand::Slurp(image);
    std::filesystem::create_directory(host.Path("backups"));
    WriteWholeFile(host.Path("backups/b.ori.$$$"), {1, 2, 3});
    WriteWholeFile(host.Path("BOOTSEC.$$$"), {4, 5, 6});

    HostCommandResult install = host.RunWithoutInput("--yes --disk d.img --backup backups/b.ori");
    EXPECT_EQ(install.exitCode, 0) << install.err;
    EXPECT_NE(install.out.find(" ■■■ Backing up old boot sector to \"backups/b.ori\" ...\n"), std::string::npos)
        << install.out;
    EXPECT_TRUE(HostCommand::Slurp(host.Path("backups/b.ori")) == Bytes(BackupFile(Osr2, 0, 0)));
    EXPECT_EQ(FilesIn(host.Path("backups")), std::set<std::string>{"b.ori"});
    EXPECT_EQ(FilesIn(host.Folder()), (std::set<std::string>{"BOOTSEC.$$$", "d.img", "backups"}));
    EXPECT_TRUE(HostCommand::Slurp(host.Path("BOOTSEC.$$$")) == std::string("\4\5\6"));
    ASSERT_TRUE(HostCommand::Slurp(image) == WithSector(before, Disk.osr2Start, Installed(Osr2)));

    HostCommandResult restore = host.RunWithoutInput("--yes -R --disk d.img --backup=backups/b.ori");
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.out.find(" Reading old boot sector from file \"backups/b.ori\" ...\n"), std::string::npos)
        << restore.out;
    EXPECT_TRUE(HostCommand::Slurp(image) == before);
}

// What a run refuses at the path, as it refuses it at BOOTSEC.ORI: a link
// (whose target keeps its bytes), which ends the run with exit 1 and the
// path on standard error, and, in a restore, a missing file, which the
// program reports itself, and --yes on standard error, exit 1; the current
// folder's BOOTSEC.ORI, in any letter case, is not looked at.
TEST(HostBackupPath, ALinkOrAMissingFileThereIsRefused)
{
    HostCommand host;
    DiskSpec disk = Disk.Make();
    std::string image = host.WriteDisk("d.img", disk);
    std::string before = HostCommand::Slurp(image);
    WriteWholeFile(host.Path("notes.txt"), {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink("notes.txt", host.Path("link.ori").c_str()), 0);
    WriteWholeFile(host.Path("BOOTSEC.ORI"), BackupFile(Dos, 0, 0));
    const std::string linkRefused =
        "tessark: link.ori is a symbolic link, not a regular file: tessark leaves it as it is; "
        "nothing was written to the disk\n";
    struct Case {
        std::string words, message;
        bool endsThere;   // the host stops the run at that line; else the program ends it later
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {"--yes --backup link.ori", " ■■■ Backing up old boot sector to \"link.ori\" ...", true, linkRefused},
             {"--yes -R --backup link.ori", "                     ■■■ Restoring old boot sector ■■■", true, linkRefused},
             {"--yes -R --backup bootsec.ori", " The boot sector backup file \"bootsec.ori\" was not found !", false,
              "tessark: The boot sector backup file \"bootsec.ori\" was not found !\n"},
             {"--yes -R --backup gone/BOOTSEC.ORI", " The boot sector backup file \"gone/BOOTSEC.ORI\" was not found !",
              false, "tessark: The boot sector backup file \"gone/BOOTSEC.ORI\" was not found !\n"},
             {"--yes --backup gone/b.ori", " Disk is write protected ! Cannot save boot sector !", false,
              "tessark: Disk is write protected ! Cannot save boot sector !\n"},
         }) {
        SCOPED_TRACE(c.words);
        HostCommandResult result = host.RunWithoutInput("--disk d.img " + c.words);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err, c.err);
        if (c.endsThere) {
            ASSERT_GE(result.out.size(), c.message.size() + 1);
            EXPECT_EQ(result.out.substr(result.out.size() - c.message.size() - 1), c.message + "\n") << result.out;
        } else
            EXPECT_NE(result.out.find(c.message + "\n"), std::string::npos) << result.out;
        EXPECT_TRUE(HostCommand::Slurp(image) == before);
        EXPECT_EQ(HostCommand::Slurp(host.Path("notes.txt")), "keep");
        EXPECT_EQ(FilesIn(host.Folder()), (std::set<std::string>{"BOOTSEC.ORI", "d.img", "link.ori", "notes.txt"}));
    }
}

// A dry run names the path it would have written, and writes nothing
// there; where the real run could not create the file, neither can it,
// and it ends as that run would.
TEST(HostBackupPath, ADryRunNamesThePath)
{
    HostCommand host;
    host.WriteDisk("d.img", Disk.Make());
    std::filesystem::create_directory(host.Path("backups"));
    HostCommandResult result = host.RunWithoutInput("--yes --dry-run --disk d.img --backup backups/b.ori");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\nDry run: nothing was written.\nA real run would have written backups/b.ori (514 bytes).\n"),
              std::string::npos) << result.out;
    EXPECT_TRUE(FilesIn(host.Path("backups")).empty());

    HostCommandResult nowhere = host.RunWithoutInput("--yes --dry-run --disk d.img --backup gone/b.ori");
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_EQ(nowhere.err, "tessark: Disk is write protected ! Cannot save boot sector !\n");
    EXPECT_NE(nowhere.out.find(" Disk is write protected ! Cannot save boot sector !\n"), std::string::npos)
        << nowhere.out;
    EXPECT_EQ(FilesIn(host.Folder()), (std::set<std::string>{"d.img", "backups"}));
}

// The new backup lasts once it is in place: the folder that holds the
// path, not the current one, is flushed after the rename.
TEST(HostBackupPath, TheBackupsFolderIsFlushed)
{
    if (!HostCommand::HasStrace())
        GTEST_SKIP() << "strace is missing (Debian: strace): the flush cannot be seen";
    HostCommand host;
    host.WriteDisk("d.img", Disk.Make());
    std::filesystem::create_directory(host.Path("backups"));
    ASSERT_EQ(host.Shell("ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=openat,fsync,rename,renameat,renameat2 -o trace "
                         TESSARK_HOST_BINARY " --yes --disk d.img --backup backups/b.ori </dev/null >/dev/null"),
              0);
    std::string trace = HostCommand::Slurp(host.Path("trace"));
    size_t rename = trace.find("\"backups/b.ori.$$$\", ");
    ASSERT_NE(rename, std::string::npos) << trace;
    size_t open = trace.find("openat(AT_FDCWD, \"backups\", O_RDONLY", rename);
    ASSERT_NE(open, std::string::npos) << trace;
    size_t equals = trace.find(") = ", open);
    EXPECT_NE(trace.substr(open, equals - open).find("O_DIRECTORY"), std::string::npos) << trace;
    std::string fd = trace.substr(equals + 4, trace.find('\n', equals) - equals - 4);
    size_t flush = trace.find("\nfsync(" + fd + ")", equals);
    ASSERT_NE(flush, std::string::npos) << trace;
    std::string line = trace.substr(flush + 1, trace.find('\n', flush + 1) - flush - 1);
    EXPECT_TRUE(EndsWith(line, "= 0")) << line;
}

// A path of 255 characters, the most the program shows, is used whole.
TEST(HostBackupPath, APathOf255Characters)
{
    HostCommand host;
    host.WriteDisk("d.img", Disk.Make());
    std::filesystem::create_directory(host.Path("backups"));
    std::string path = "backups/" + std::string(243, 'x') + ".ori";
    ASSERT_EQ(path.size(), 255u);
    HostCommandResult result = host.RunWithoutInput("--yes --disk d.img --backup " + path);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(HostCommand::Slurp(host.Path(path)) == Bytes(BackupFile(Osr2, 0, 0)));
    EXPECT_EQ(FilesIn(host.Path("backups")), std::set<std::string>{path.substr(8)});
}
}  // namespace
