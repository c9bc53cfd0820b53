// build/tessark under strace: each system call of the backup failing in
// turn, and the run killed before each system call of a whole install
// that could change a file or a disk (a kill before one that only looks
// leaves what a kill before the next leaves).
// Afterwards BOOTSEC.ORI is the earlier backup or the complete new one, and
// the disk holds its old sector or exactly the new one. A restore only
// reads BOOTSEC.ORI. And the host's replace over a link.
#include <cstdio>
#include <dirent.h>
#include <set>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/host/files/dos_files.h"
#include "platform/platform.h"
#include "backup/backup_cases.h"
#include "support/host_program.h"
#include "support/disk_fixtures.h"
#include "support/scenario_table.h"

namespace {
const Osr2Disk Disk;
const std::vector<uint8_t> Earlier = BackupFile(Disk.Osr2BootSector(), 3, 2);
const std::vector<uint8_t> Saved = BackupFile(Disk.Osr2BootSector(), 0, 0);

struct TracedCall {
    std::string name, line;
    int index;    // among the calls of that name, from 1
    long result;
};

// Only the system calls on the temporary file (by name or descriptor) and
// on the current folder: other work of a run (the loop devices a check
// reads, for one) can vary from run to run, and so would a call's number
// among all calls of its name.
const std::string OnTheTemporaryFile = "-P 'BOOTSEC.$$$' -P \"$PWD\"/'BOOTSEC.$$$' -P \"$PWD\"";

// strace with these options around the program; in the run's folder.
// LeakSanitizer cannot run under ptrace (a sanitized build under strace).
std::vector<std::string> Strace(const std::string& options)
{
    return {"sh", "-c", "ASAN_OPTIONS=detect_leaks=0 exec strace -f -qq " + options + " \"$@\"", "sh"};
}

// The system calls of one run, in order; `filter` chooses which.
std::vector<TracedCall> Trace(const Scenario& scenario, Outcome& outcome, const std::string& filter = "")
{
    char path[] = "/tmp/tessark-trace-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    outcome = RunHostBinary(scenario, Strace("-o " + std::string(path) + " " + filter));
    std::vector<TracedCall> calls;
    std::map<std::string, int> counts;
    // The look through /proc for other programs holding the disk makes
    // thousands of calls, as many as the machine has processes and open
    // files: they are counted, for the numbering, but not kept.
    std::set<std::string> procFds;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of("0123456789 ");
        size_t open = line.find('(', at);
        if (at == std::string::npos || open == std::string::npos || line.compare(at, 3, "---") == 0 ||
            line.compare(at, 3, "+++") == 0)
            continue;
        std::string name = line.substr(at, open - at);
        size_t equals = line.rfind(") = ");
        long result = equals == std::string::npos ? 0 : std::strtol(line.c_str() + equals + 4, nullptr, 10);
        int index = ++counts[name];
        size_t argument = open + 1, end = line.find_first_of(",)", argument);
        std::string first = line.substr(argument, end - argument);
        if (line.find("\"/proc/", open) != std::string::npos) {
            if (name == "openat" && result >= 0)
                procFds.insert(std::to_string(result));
            continue;
        }
        if ((name == "getdents64" || name == "close") && procFds.count(first)) {
            if (name == "close")
                procFds.erase(first);
            continue;
        }
        calls.push_back({name, line, index, result});
    }
    std::remove(path);
    return calls;
}

// The run with `call` (numbered among the calls that `filter` chooses) made to do `what`.
Outcome Injected(const Scenario& scenario, const TracedCall& call, const std::string& what,
                 const std::string& filter = "")
{
    return RunHostBinary(scenario, Strace("-o /dev/null " + filter + " -e inject=" + call.name + ":" + what +
                                          ":when=" + std::to_string(call.index)));
}

// A call that changes no file and no disk: a kill before it leaves what a
// kill before the next call leaves. Anything not known to only look or to
// only touch the program's memory counts as a change.
bool OnlyLooks(const TracedCall& call)
{
    static const std::set<std::string> looking = {
        "read", "pread64", "readv", "newfstatat", "fstat", "statx", "lseek", "getdents64", "readlink",
        "readlinkat", "access", "faccessat", "faccessat2", "close", "getpid", "getppid", "getuid", "geteuid",
        "getgid", "getegid", "getcwd", "uname", "sysinfo", "clock_gettime", "poll", "ppoll", "pselect6",
        "rt_sigaction", "rt_sigprocmask", "sigaltstack", "brk", "munmap", "mprotect", "madvise", "futex",
        "getrandom", "prlimit64", "arch_prctl", "set_tid_address", "set_robust_list", "rseq", "statfs", "fstatfs"};
    if (call.name == "openat")
        return call.line.find("O_WRONLY") == std::string::npos && call.line.find("O_RDWR") == std::string::npos &&
               call.line.find("O_CREAT") == std::string::npos && call.line.find("O_TRUNC") == std::string::npos;
    if (call.name == "mmap")
        return call.line.find("MAP_SHARED") == std::string::npos;
    if (call.name == "fcntl")
        return call.line.find("F_GET") != std::string::npos;
    return looking.count(call.name) > 0;
}

// The run killed before `call`. The look through /proc for other programs
// opens as many folders as there are processes, a number that changes
// from run to run: an open is numbered among the opens of its own file
// instead, the disk's named as the disk of this run (the wrapper's $3).
Outcome KilledBefore(const Scenario& scenario, const TracedCall& call, const std::vector<TracedCall>& calls)
{
    if (call.name != "openat")
        return Injected(scenario, call, "signal=SIGKILL");
    auto pathOf = [](const std::string& line) {
        size_t start = line.find('"') + 1;
        return line.substr(start, line.find('"', start) - start);
    };
    // execve(..., ["tessark", "--disk", "PATH", ...: a long PATH shown cut short, "/tmp/tessark-sce"...
    const std::string& run = calls.at(0).line;
    size_t disk = run.find("\"--disk\", \"") + 11, end = run.find('"', disk);
    std::string path = pathOf(call.line), shown = run.substr(disk, end - disk);
    bool isDisk = run.compare(end + 1, 3, "...") == 0 ? path.rfind(shown, 0) == 0 : path == shown;
    TracedCall numbered = call;
    numbered.index = 0;
    for (const TracedCall& other : calls) {
        numbered.index += other.name == "openat" && pathOf(other.line) == path;
        if (&other == &call)
            break;
    }
    std::string filter = isDisk ? "-P \"$3\"" : "-P '" + path + "'";
    return Injected(scenario, numbered, "signal=SIGKILL", "-e trace=openat " + filter);
}

// The temporary file's descriptor and the calls on it.
struct BackupCalls {
    std::vector<TracedCall> create, writes, fsyncs, close, rename, unlink;
};

BackupCalls FindBackupCalls(const std::vector<TracedCall>& calls)
{
    BackupCalls found;
    long fd = -1;
    for (const TracedCall& call : calls) {
        bool temporary = call.line.find("\"BOOTSEC.$$$\"") != std::string::npos;
        if (call.name == "openat" && temporary && call.line.find("O_CREAT") != std::string::npos) {
            found.create.push_back(call);
            fd = call.result;
        } else if (call.name == "write" && fd >= 0 && call.line.find("write(" + std::to_string(fd) + ",") != std::string::npos) {
            found.writes.push_back(call);
        } else if (call.name == "fsync" && !found.create.empty() &&
                   found.fsyncs.size() == (found.rename.empty() ? 0u : 1u)) {
            found.fsyncs.push_back(call);   // the file's before the rename, the directory's after it
        } else if (call.name == "close" && fd >= 0 && call.line.find("close(" + std::to_string(fd) + ")") != std::string::npos) {
            found.close.push_back(call);
            fd = -1;
        } else if (call.name.find("rename") == 0 && temporary) {
            found.rename.push_back(call);
        } else if (call.name.find("unlink") == 0 && temporary) {
            found.unlink.push_back(call);
        }
    }
    return found;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Should a link take BOOTSEC.ORI's place after it was looked at, the
// replace puts the new file in the link's place; the link's target keeps
// its bytes.
TEST(HostFiles, AReplaceTakesTheEntryNotALinksTarget)
{
    char folder[] = "/tmp/tessark-replace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    std::ofstream("notes.txt") << "keep";
    ASSERT_EQ(symlink("notes.txt", "BOOTSEC.ORI"), 0);
    ASSERT_EQ(HostFileCreateNew("BOOTSEC.$$$"), 0);
    uint16_t done = 0;
    EXPECT_EQ(HostFileWrite(Saved.data(), uint16_t(Saved.size()), done), 0);
    EXPECT_EQ(HostFileClose(), 0);
    EXPECT_EQ(HostFileReplace("BOOTSEC.$$$", "BOOTSEC.ORI"), 0);

    EXPECT_EQ(FileText("notes.txt"), "keep");
    struct stat status;
    ASSERT_EQ(lstat("BOOTSEC.ORI", &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(FileText("BOOTSEC.ORI"), std::string(Saved.begin(), Saved.end()));
    EXPECT_NE(lstat("BOOTSEC.$$$", &status), 0);
    std::remove("BOOTSEC.ORI");
    std::remove("notes.txt");
    ASSERT_EQ(chdir(previous), 0);
    rmdir(folder);
}

// A scratch folder as the current directory, for the host's names.
struct InFolder {
    char folder[32] = "/tmp/tessark-names-XXXXXX";
    char previous[4096] = {};
    InFolder()
    {
        EXPECT_NE(mkdtemp(folder), nullptr);
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(chdir(folder), 0);
    }
    ~InFolder()
    {
        for (const std::string& name : Names())
            std::remove(name.c_str());
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder);
    }
    static std::set<std::string> Names()
    {
        std::set<std::string> names;
        DIR* directory = opendir(".");
        while (dirent* entry = directory ? readdir(directory) : nullptr)
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        if (directory)
            closedir(directory);
        return names;
    }
};

// A name not there as spelled stands for one that differs only in letter
// case; the folder is read once, and the run's own create, rename and
// delete keep that reading right, as does a change of folder.
TEST(HostFiles, NamesInAnyCaseFollowTheRunsOwnChanges)
{
    {
        InFolder here;
        std::ofstream("bootsec.ori") << "old";
        EXPECT_EQ(HostFilePath("BOOTSEC.ORI"), "bootsec.ori");
        ASSERT_EQ(HostFileCreateNew("BOOTSEC.$$$"), 0);
        EXPECT_EQ(HostFileClose(), 0);
        ASSERT_EQ(HostFileReplace("BOOTSEC.$$$", "BOOTSEC.ORI"), 0);
        EXPECT_EQ(InFolder::Names(), (std::set<std::string>{"bootsec.ori"}));
        ASSERT_EQ(HostFileDelete("BOOTSEC.ORI"), 0);
        EXPECT_EQ(HostFileDelete("BOOTSEC.ORI"), DosFileNotFound);
        ASSERT_EQ(HostFileCreateNew("BOOTSEC.ORI"), 0);   // the lower-case one is gone
        EXPECT_EQ(HostFileClose(), 0);
        EXPECT_EQ(InFolder::Names(), (std::set<std::string>{"BOOTSEC.ORI"}));
        // The name the run created is the one another spelling stands for.
        ASSERT_EQ(HostFileCreateNew("BOOTSEC.$$$"), 0);
        EXPECT_EQ(HostFileClose(), 0);
        ASSERT_EQ(HostFileReplace("BOOTSEC.$$$", "Bootsec.Ori"), 0);
        EXPECT_EQ(InFolder::Names(), (std::set<std::string>{"BOOTSEC.ORI"}));
    }
    InFolder other;
    std::ofstream("BootSec.Ori") << "other";
    EXPECT_EQ(HostFilePath("BOOTSEC.ORI"), "BootSec.Ori");
    EXPECT_EQ(HostFilePath("BOOTSEC.$$$"), "BOOTSEC.$$$");
}

TEST(HostBackup, EachFailingSystemCallLeavesTheEarlierBackup)
{
    SKIP_WITHOUT_STRACE("no system call can be failed or watched");
    Scenario scenario = InstallOverEarlierBackup();
    Outcome traced;
    BackupCalls calls = FindBackupCalls(Trace(scenario, traced, OnTheTemporaryFile));
    ASSERT_EQ(traced.exitCode, 0) << traced.transcript;
    ASSERT_EQ(calls.create.size(), 1u);
    ASSERT_EQ(calls.writes.size(), 3u);
    ASSERT_EQ(calls.fsyncs.size(), 2u);
    ASSERT_EQ(calls.close.size(), 1u);
    ASSERT_EQ(calls.rename.size(), 1u);
    ASSERT_EQ(calls.unlink.size(), 1u) << "the stale temporary file's delete";
    // Created new, never through a link, readable by all; put in place by
    // one rename of the directory entry.
    for (const char* flag : {"O_CREAT", "O_EXCL", "O_NOFOLLOW", "0644"})
        EXPECT_NE(calls.create[0].line.find(flag), std::string::npos) << flag << " in " << calls.create[0].line;
    EXPECT_NE(calls.rename[0].line.find("\"BOOTSEC.$$$\", "), std::string::npos) << calls.rename[0].line;
    EXPECT_NE(calls.rename[0].line.find("\"BOOTSEC.ORI\""), std::string::npos) << calls.rename[0].line;

    struct Case {
        const char* step;
        TracedCall call;
        const char* error;
        int exitCode;
        bool replaced = false;   // the rename had happened
    };
    for (const Case& c : std::vector<Case>{
             {"the create of the temporary file", calls.create[0], "EACCES", 0},
             {"the sector's write", calls.writes[0], "EIO", 160},
             {"the sector's write on a full disk", calls.writes[0], "ENOSPC", 101},
             {"the partition byte's write on a full disk", calls.writes[2], "ENOSPC", 101},
             {"the disk byte's write", calls.writes[1], "EIO", 160},
             {"the partition byte's write", calls.writes[2], "EIO", 160},
             {"the file's flush", calls.fsyncs[0], "EIO", 160},
             {"the close", calls.close[0], "EIO", 160},
             {"the rename", calls.rename[0], "EXDEV", 17},
             {"the directory's flush", calls.fsyncs[1], "EIO", 160, true},
         }) {
        SCOPED_TRACE(c.step);
        Outcome outcome = Injected(scenario, c.call, std::string("error=") + c.error, OnTheTemporaryFile);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_NE(outcome.screen.find(" Disk is write protected ! Cannot save boot sector !"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.standardOutput.substr(0, 14), "Runtime error ");
        }
        ExpectDisksUnchanged(scenario, outcome);
        EXPECT_EQ(outcome.filesAfter, (std::map<std::string, std::vector<uint8_t>>{
                                          {"BOOTSEC.ORI", c.replaced ? Saved : Earlier}}));
    }

    // A stale temporary file that cannot be deleted is not written into.
    Scenario stale = InstallOverEarlierBackup();
    stale.files["BOOTSEC.$$$"] = {7, 7, 7};
    Outcome outcome = Injected(stale, calls.unlink[0], "error=EACCES", OnTheTemporaryFile);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.screen.find(" Disk is write protected ! Cannot save boot sector !"), std::string::npos);
    ExpectDisksUnchanged(stale, outcome);
    EXPECT_EQ(outcome.filesAfter, stale.files);
}

TEST(HostBackup, AKilledInstallLeavesOneBackupAndOneSector)
{
    SKIP_WITHOUT_STRACE("no system call can be failed or watched");
    Scenario scenario = InstallOverEarlierBackup();
    Outcome traced;
    std::vector<TracedCall> calls = Trace(scenario, traced);
    ASSERT_EQ(traced.exitCode, 0) << traced.transcript;
    ASSERT_GT(calls.size(), 20u);

    std::map<uint32_t, Sector> installed = scenario.disks[0].sectors;
    installed[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    int oldBackups = 0, newBackups = 0, newSectors = 0;
    for (const TracedCall& call : calls) {
        if (OnlyLooks(call))
            continue;
        SCOPED_TRACE("killed before " + call.line);
        Outcome outcome = KilledBefore(scenario, call, calls);
        if (outcome.failure.empty())
            continue;   // this run took another path past that call
        ASSERT_EQ(outcome.failure, "tessark died of signal 9");
        const std::vector<uint8_t>& backup = outcome.filesAfter.at("BOOTSEC.ORI");
        EXPECT_TRUE(backup == Earlier || backup == Saved);
        bool unchanged = outcome.disksAfter.at(0) == scenario.disks[0].sectors;
        EXPECT_TRUE(unchanged || outcome.disksAfter.at(0) == installed);
        if (!unchanged) {
            EXPECT_EQ(backup, Saved) << "the sector was written before its backup";
        }
        oldBackups += backup == Earlier;
        newBackups += backup == Saved;
        newSectors += !unchanged;
    }
    // The kills fell on both sides of the rename and of the disk's write.
    EXPECT_GT(oldBackups, 0);
    EXPECT_GT(newBackups, 0);
    EXPECT_GT(newSectors, 0);
}
}  // namespace

namespace {
// A restore only reads BOOTSEC.ORI: opened read-only and never through a
// link, neither renamed nor deleted, and no other file made; killed at any
// system call, it leaves the backup as it was and the disk with the
// installed sector or exactly the restored one.
TEST(HostBackup, ARestoreOnlyReadsTheBackup)
{
    SKIP_WITHOUT_STRACE("no system call can be failed or watched");
    Scenario scenario;
    scenario.keys = Keys("c\ryy");
    scenario.arguments = {"-R"};
    scenario.disks = {Disk.Make()};
    scenario.disks[0].sectors[Disk.osr2Start] = Installed(Disk.Osr2BootSector());
    scenario.files["BOOTSEC.ORI"] = Saved;
    Outcome traced;
    std::vector<TracedCall> calls = Trace(scenario, traced);
    ASSERT_EQ(traced.exitCode, 0) << traced.transcript;
    std::map<uint32_t, Sector> restored = scenario.disks[0].sectors;
    restored[Disk.osr2Start] = Disk.Osr2BootSector();
    ASSERT_EQ(traced.disksAfter.at(0), restored);

    int opens = 0;
    for (const TracedCall& call : calls) {
        if (call.line.find("BOOTSEC") == std::string::npos)
            continue;
        SCOPED_TRACE(call.line);
        EXPECT_TRUE(call.name == "openat" || call.name.find("stat") != std::string::npos);
        if (call.name == "openat") {
            EXPECT_NE(call.line.find("O_RDONLY"), std::string::npos);
            EXPECT_NE(call.line.find("O_NOFOLLOW"), std::string::npos);
            EXPECT_EQ(call.line.find("O_CREAT"), std::string::npos);
            ++opens;
        }
    }
    EXPECT_GT(opens, 0);

    int restoredRuns = 0;
    for (const TracedCall& call : calls) {
        if (OnlyLooks(call))
            continue;
        SCOPED_TRACE("killed before " + call.line);
        Outcome outcome = KilledBefore(scenario, call, calls);
        if (outcome.failure.empty())
            continue;
        ASSERT_EQ(outcome.failure, "tessark died of signal 9");
        EXPECT_EQ(outcome.filesAfter, scenario.files);
        bool unchanged = outcome.disksAfter.at(0) == scenario.disks[0].sectors;
        EXPECT_TRUE(unchanged || outcome.disksAfter.at(0) == restored);
        restoredRuns += !unchanged;
    }
    EXPECT_GT(restoredRuns, 0);
}
}  // namespace
