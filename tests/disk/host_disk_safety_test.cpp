// build/tessark on disks it must not write: one another program has open
// (a running QEMU, another tessark, any program with it open, a loop
// device), one nobody may write, one whose table a wrong --geometry
// contradicts, and one that changes
// while the last question waits. Each is refused with nothing written and
// no BOOTSEC.ORI. Runs with a standard stream closed change nothing but
// the chosen sector, and the disk is opened for writing only for the write.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"
#include "support/host_program.h"
#include "platform/host/disks/in_use.h"


namespace {
const Osr2Disk Disk;

std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& path)
{
    std::vector<uint8_t> bytes = Slurp(path);
    return {bytes.begin(), bytes.end()};
}

// Polls until done() holds or the deadline passes.
bool Within(std::chrono::seconds deadline, const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether some process holds a lock on that byte of the file.
bool ByteLocked(const std::string& path, off_t at)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

// Whether the process waits for its standard input: blocked in the poll
// that waits for the next key (the only one of a scripted run) or in a
// read of it, not just done with the bytes it read last.
bool WaitsOnStandardInput(pid_t pid)
{
    std::istringstream call(Text("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    std::string fd;
    return call >> number >> fd && (number == SYS_ppoll || (number == SYS_read && fd == "0x0"));
}

using Child = HostChild;

// Until the program has taken every key typed so far and waits for the next.
bool TakesTheNextKey(const Child& child)
{
    return Within(std::chrono::seconds(60), [&] {
        int unread = -1;
        return ioctl(child.keys, FIONREAD, &unread) == 0 && unread == 0 && WaitsOnStandardInput(child.pid);
    });
}

class HostDiskSafety : public testing::Test {
public:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        char pattern[] = "/tmp/tessark-disk-safety-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        image_ = folder_ + "/d.img";
        DiskSpec made = Disk.Make();
        WriteDiskImage(image_, made.geometry.Bytes(), made.sectors);
        before_ = Slurp(image_);
    }
    void TearDown() override
    {
        DetachLoops();
        if (loopLock_ >= 0)
            close(loopLock_);
        std::filesystem::remove_all(folder_);
    }
    void DetachLoops()
    {
        for (const std::string& loop : loops_) {
            // A mount a failed case left behind goes first.
            if (std::system(("umount " + loop + " 2>/dev/null; losetup -d " + loop + " 2>/dev/null").c_str()) != 0)
                ADD_FAILURE() << "cannot detach " << loop;
            // While another program (a probe, another test's losetup) has
            // the device open, the kernel detaches it only at the last
            // close: until then the image still backs it.
            std::string backing = "/sys/block/" + std::filesystem::path(loop).filename().string() + "/loop/backing_file";
            if (!Within(std::chrono::seconds(60), [&] { return Text(backing).rfind(folder_, 0) != 0; }))
                ADD_FAILURE() << loop << " still backed by " << Text(backing);
        }
        loops_.clear();
    }

    // Starts a program in the test's folder; `closed` is a standard
    // stream it starts without; keys come through a pipe unless it is 0.
    // Its output goes to `streams`.out and .err: a program that keeps
    // running beside the one a case checks needs files of its own.
    Child Start(const std::vector<std::string>& words, int closed = -1, const std::string& streams = "")
    {
        HostStreams files;
        files.out = folder_ + "/" + streams + "out";
        files.err = folder_ + "/" + streams + "err";
        files.closed = closed;
        files.seconds = 60;
        Child child = StartHostChild(words, folder_, files);
        EXPECT_GT(child.pid, 0) << "cannot start " << words[0];
        return child;
    }

    // tessark on `disk` in a terminal of its own (a pty), as a user leaves
    // it at the instruction page: returned once it sleeps there for the
    // first key (its terminal counts say so), its start-up checks done.
    // Its keys go to the terminal. (Watching the image for its lock would
    // make the test one more program holding it while tessark looks.)
    Child AtInstructionPage(const std::string& disk)
    {
        Child child;
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
        if (!name) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return child;
        }
        const std::string slave = name, counts = folder_ + "/holder.counts", err = folder_ + "/holder.err";
        child.pid = fork();
        if (child.pid == 0) {
            struct winsize size = {25, 80, 0, 0};
            int terminal = -1, errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A session of its own, so that the terminal becomes its controlling one.
            if (setsid() < 0 || (terminal = open(slave.c_str(), O_RDWR)) < 0 || ioctl(terminal, TIOCSWINSZ, &size) != 0 ||
                dup2(terminal, 0) < 0 || dup2(terminal, 1) < 0 || errors < 0 || dup2(errors, 2) < 0 ||
                chdir(folder_.c_str()) != 0)
                _exit(126);
            setenv("TERM", "xterm", 1);
            setenv("TESSARK_TERMINAL_COUNTS", counts.c_str(), 1);
            alarm(60);
            execl(TessarkPath(), TessarkPath(), "--disk", disk.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        child.keys = master;
        fcntl(master, F_SETFL, O_NONBLOCK);
        char drawn[4096];
        if (!Within(std::chrono::seconds(60), [&] {
                while (read(master, drawn, sizeof drawn) > 0) {
                }
                return Text(counts).find("sleep\n") != std::string::npos;
            }))
            ADD_FAILURE() << "tessark did not come to its instruction page: " << Text(err);
        return child;
    }
    // The exit status after a key at the instruction page ("any other key
    // to exit"), its last screen read off the terminal.
    static int ExitAtInstructionPage(Child& child)
    {
        if (!child.Type("x"))
            return -1;
        fcntl(child.keys, F_SETFL, 0);
        char drawn[4096];
        while (read(child.keys, drawn, sizeof drawn) > 0) {   // to EIO, when the terminal is closed
        }
        return child.Wait();
    }

    // tessark with these options before the disk's, and these keys. A run
    // refused at start-up may end before it reads them, and the pipe then
    // has no reader: `mustTakeKeys` false lets that be.
    int Run(const std::vector<std::string>& options, const std::string& keys, int closed = -1, bool mustTakeKeys = true)
    {
        std::vector<std::string> words = {TessarkPath(), "--disk", image_};
        words.insert(words.end(), options.begin(), options.end());
        Child child = Start(words, closed);
        if (!child.Type(keys) && mustTakeKeys)
            ADD_FAILURE() << "keys not taken";
        return child.Wait();
    }

    std::string Out() const { return Text(folder_ + "/out"); }
    std::string Err() const { return Text(folder_ + "/err"); }
    bool BackupThere() const { return std::filesystem::exists(folder_ + "/BOOTSEC.ORI"); }

    // The image as an install leaves it: the partition's sector, and
    // nothing else, replaced.
    std::vector<uint8_t> Installed() const
    {
        std::vector<uint8_t> after = before_;
        Sector sector = ::Installed(Disk.Osr2BootSector());
        std::memcpy(&after[size_t(Disk.osr2Start) * 512], sector.data(), 512);
        return after;
    }

    // A loop device over the image, or "" when none can be made here.
    std::string Loop(const std::string& file, const std::string& flags = "")
    {
        // One case at a time has loop devices: two losetup -f may be given
        // the same free device, and the one that loses keeps it open while
        // it tries again, which the other case's program sees as a holder.
        if (loopLock_ < 0) {
            loopLock_ = open("/dev/loop-control", O_RDONLY | O_CLOEXEC);
            if (loopLock_ < 0 || flock(loopLock_, LOCK_EX) != 0)
                return "";
        }
        std::string name = folder_ + "/loop";
        if (std::system(("losetup -f --show " + flags + file + " >" + name + " 2>/dev/null").c_str()) != 0)
            return "";
        std::string device = Text(name);
        while (!device.empty() && device.back() == '\n')
            device.pop_back();
        if (!device.empty())
            loops_.push_back(device);
        return device;
    }

    // The device of a loop device's partition, or "" when the kernel made
    // none: losetup -P has it scan the table before it returns, and
    // devtmpfs makes the device at once, so there is nothing to wait for.
    static std::string LoopPartition(const std::string& loop, int number)
    {
        std::string name = std::filesystem::path(loop).filename().string() + "p" + std::to_string(number);
        return std::filesystem::exists("/sys/class/block/" + name) && std::filesystem::exists("/dev/" + name)
                   ? "/dev/" + name
                   : "";
    }

    // A program with `file` open on descriptor 3 and no lock on it, as
    // Bochs or DOSBox has its disk: sleep, once /proc shows it has it.
    // `sleep` names the program (a copy under a long name, say); `as` runs
    // it (setpriv as another user).
    Child Holder(const std::string& file, const std::string& sleep = "sleep", std::vector<std::string> as = {})
    {
        as.insert(as.end(), {"sh", "-c", "exec \"$1\" 600 3<\"$0\"", file, sleep});
        Child holder = Start(as, -1, "holder.");
        struct stat wanted, held;
        std::string fd = "/proc/" + std::to_string(holder.pid) + "/fd/3";
        if (stat(file.c_str(), &wanted) != 0 ||
            !Within(std::chrono::seconds(60), [&] {
                return stat(fd.c_str(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino &&
                       held.st_rdev == wanted.st_rdev;
            }))
            ADD_FAILURE() << "sleep did not open " << file << ": " << Text(folder_ + "/holder.err");
        return holder;
    }
    // Whether a process other than this one and `except` has `file` open
    // (a losetup of another run, say, looking at a new loop device).
    static bool OpenElsewhere(const std::string& file, pid_t except)
    {
        struct stat wanted, held;
        if (stat(file.c_str(), &wanted) != 0)
            return false;
        std::error_code error;
        for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
            std::string pid = process.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()) ||
                pid == std::to_string(except))
                continue;
            std::error_code gone;
            for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", gone))
                if (stat(fd.path().c_str(), &held) == 0 &&
                    (S_ISBLK(wanted.st_mode) ? S_ISBLK(held.st_mode) && held.st_rdev == wanted.st_rdev
                                             : held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino))
                    return true;
        }
        return false;
    }
    static int End(Child& holder)
    {
        kill(holder.pid, SIGTERM);
        return holder.Wait();
    }

    std::string folder_, image_;
    std::vector<uint8_t> before_;
    std::vector<std::string> loops_;
    int loopLock_ = -1;   // held while the case has loop devices
};

// With a standard stream closed, the first file opened would take its
// number: the transcript, the messages or the keys would go to the disk.
TEST_F(HostDiskSafety, AClosedStandardStreamChangesNothingButTheChosenSector)
{
    struct Case {
        const char* name;
        int closed;
        std::string keys;
        int exitCode;
        bool installed, backedUp;
    };
    for (const Case& c : std::vector<Case>{
             {"<&-: no keys, as Ctrl-Break at the first question", 0, "", 255, false, false},
             {">&-: installed", 1, "c\ryy", 0, true, true},
             {">&-: declined at the last question, after the backup", 1, "c\ryn", 0, false, true},
             {"2>&-: installed", 2, "c\ryy", 0, true, true},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
        ASSERT_EQ(std::filesystem::file_size(image_), before_.size());
        int fd = open(image_.c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, before_.data(), before_.size(), 0), ssize_t(before_.size()));
        close(fd);

        EXPECT_EQ(Run({}, c.keys, c.closed), c.exitCode) << Err();
        EXPECT_TRUE(Slurp(image_) == (c.installed ? Installed() : before_));
        EXPECT_EQ(BackupThere(), c.backedUp);
    }
}

// A case's name as a test name: its words run together, each capitalised.
std::string CaseName(const char* name)
{
    std::string test;
    bool capital = true;
    for (const char* c = name; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            capital = true;
            continue;
        }
        test += capital ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        capital = false;
    }
    return test;
}

// Refused before the dialogue, on standard error, exit 1: not a byte
// written, no backup made.
class DisksThatMustNotBeWritten;
struct StartUpCase {
    const char* name;
    // Makes the disk one that must not be written; "" when done, or why it
    // cannot be done here (the case is then skipped).
    std::function<std::string(DisksThatMustNotBeWritten&)> prepare;
    std::vector<std::string> options;
    std::vector<std::string> words;   // in the message
};

class DisksThatMustNotBeWritten : public HostDiskSafety, public testing::WithParamInterface<StartUpCase> {
public:
    std::vector<Child> holders_;
};

TEST_P(DisksThatMustNotBeWritten, AreRefusedAtStartUp)
{
    const StartUpCase& c = GetParam();
    std::string cannot = c.prepare(*this);
    if (HasFailure())
        return;
    if (!cannot.empty())
        GTEST_SKIP() << c.name << ": " << cannot;
    EXPECT_EQ(Run(c.options, "c\ryyy", -1, false), 1);
    EXPECT_EQ(Out(), "");
    std::string err = Err();
    // One line on standard error.
    EXPECT_EQ(err.rfind("tessark: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    for (const std::string& word : c.words)
        EXPECT_NE(err.find(word), std::string::npos) << "'" << word << "' not in: " << err;
    EXPECT_TRUE(Slurp(image_) == before_);
    EXPECT_FALSE(BackupThere());
    chmod(image_.c_str(), 0644);
    DetachLoops();
    for (Child& holder : holders_)
        EXPECT_EQ(ExitAtInstructionPage(holder), 0) << "the other tessark ends at its key";
}

INSTANTIATE_TEST_SUITE_P(
    HostDiskSafety, DisksThatMustNotBeWritten,
    testing::Values(
        // The 16/63 table's partition 0 starts at head 1, sector 1:
        // sector 63, which is sector 32 under 64/32.
        StartUpCase{"a 16/63 table under --geometry 64/32", [](DisksThatMustNotBeWritten&) { return std::string(); },
                    {"--geometry", "64/32"},
                    {"--geometry 64/32 does not fit the partition table", "which is sector 32 under 64/32",
                     "its LBA field says 63", "Leave out --geometry"}},
        StartUpCase{"an image without write permission for anyone",
                    [](DisksThatMustNotBeWritten& t) {
                        EXPECT_EQ(chmod(t.image_.c_str(), 0444), 0);
                        return std::string();
                    },
                    {},
                    {"no write permission for anyone (mode 0444)", "--force-write"}},
        StartUpCase{"the backing file of a loop device",
                    [](DisksThatMustNotBeWritten& t) {
                        return t.Loop(t.image_).empty() ? std::string("no loop device can be made here") : std::string();
                    },
                    {},
                    {"it is the backing file of loop device /dev/loop", "losetup -d"}},
        StartUpCase{"an image another tessark has open",
                    [](DisksThatMustNotBeWritten& t) {
                        t.holders_.push_back(t.AtInstructionPage(t.image_));
                        return std::string();
                    },
                    {},
                    {"is in use: another program has it open", "\"write\" lock"}}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return CaseName(info.param.name); });

TEST_F(HostDiskSafety, ForceWriteWritesAnImageNobodyMayWrite)
{
    ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
    EXPECT_EQ(Run({"--force-write"}, "c\ryy"), 0) << Err();
    EXPECT_TRUE(Slurp(image_) == Installed());
    EXPECT_TRUE(BackupThere());
}

// QEMU's own locks, both ways round: tessark refuses an image a running
// QEMU holds, and QEMU refuses one tessark holds.
TEST_F(HostDiskSafety, ARunningQemuAndTessarkKeepOutOfEachOthersImage)
{
    if (std::system("command -v qemu-system-i386 >/dev/null") != 0)
        GTEST_SKIP() << "qemu-system-i386 is not installed";
    const std::vector<std::string> qemu = {"qemu-system-i386", "-display", "none", "-S", "-nodefaults",
                                           "-drive", "file=" + image_ + ",format=raw,if=ide"};
    {
        Child running = Start(qemu, -1, "qemu.");
        ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return ByteLocked(image_, 201); }))
            << "QEMU took no lock: " << Text(folder_ + "/qemu.err");
        EXPECT_EQ(Run({}, "c\ryy", -1, false), 1);
        EXPECT_NE(Err().find("tessark: " + image_ + " is in use: another program has it open"), std::string::npos)
            << Err();
        kill(running.pid, SIGTERM);
        running.Wait();
    }
    EXPECT_TRUE(Slurp(image_) == before_);
    EXPECT_FALSE(BackupThere());

    Child tessark = AtInstructionPage(image_);
    Child second = Start(qemu);
    EXPECT_NE(second.Wait(), 0);
    EXPECT_NE(Err().find("Failed to get \"write\" lock"), std::string::npos) << Err();
    EXPECT_EQ(ExitAtInstructionPage(tessark), 0);
    EXPECT_TRUE(Slurp(image_) == before_);
}

// A program that keeps the disk open without QEMU's locks (Bochs; DOSBox,
// which writes its copy back when it quits): tessark is refused with its
// name and PID until it ends. The disk is the image, or a loop device over
// it; the program holds the image, the device or one of its partitions.
struct HolderCase {
    const char* name;
    bool onLoop;             // the disk is a loop device over the image
    std::string holds;       // what the program has open: "image", "device", "p1" or "other"
    bool refused;
};
class AProgramHoldingTheDisk : public HostDiskSafety, public testing::WithParamInterface<HolderCase> {};

TEST_P(AProgramHoldingTheDisk, IsSeenUntilItEnds)
{
    const HolderCase& c = GetParam();
    std::string disk = image_, other = folder_ + "/other.img";
    if (c.onLoop && (disk = Loop(image_, c.holds == "p1" ? "-P " : "")).empty())
        GTEST_SKIP() << "no loop device can be made here";
    if (c.holds == "p1" && LoopPartition(disk, 1).empty())
        GTEST_SKIP() << "the kernel makes no partition devices for loop devices here";
    std::ofstream(other) << "another disk";
    std::string held = c.holds == "image" ? image_ : c.holds == "device" ? disk : c.holds == "p1" ? disk + "p1" : other;
    auto alone = [&](pid_t except) {
        return Within(std::chrono::seconds(60), [&] { return !OpenElsewhere(disk, except) && !OpenElsewhere(image_, except); });
    };
    ASSERT_TRUE(alone(0)) << disk << " stays open in some other program";
    Child holder = Holder(held);
    ASSERT_TRUE(alone(holder.pid)) << disk << " stays open in some other program";
    if (HasFailure())
        return;
    auto install = [&] {
        Child run = Start({TessarkPath(), "--disk", disk});
        // Refused at start-up, it may end before it reads them.
        if (!run.Type("c\ryy") && !c.refused)
            ADD_FAILURE() << "keys not taken";
        return run.Wait();
    };
    if (c.refused) {
        EXPECT_EQ(install(), 1);
        EXPECT_EQ(Out(), "");
        EXPECT_EQ(Err(), "tessark: " + disk + " is open in another program: sleep (PID " + std::to_string(holder.pid) +
                             "); quit it first (DOSBox writes its copy back when it quits)\n");
        EXPECT_TRUE(Slurp(image_) == before_);
        EXPECT_FALSE(BackupThere());
        EXPECT_EQ(End(holder), 128 + SIGTERM);
        ASSERT_TRUE(alone(0)) << disk << " stays open in some other program";
    }
    EXPECT_EQ(install(), 0) << Err();
    EXPECT_TRUE(Slurp(image_) == Installed());
    EXPECT_TRUE(BackupThere());
    if (!c.refused) {
        EXPECT_EQ(End(holder), 128 + SIGTERM);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostDiskSafety, AProgramHoldingTheDisk,
    testing::Values(HolderCase{"an image open in another program", false, "image", true},
                    HolderCase{"another file open in another program", false, "other", false},
                    HolderCase{"a loop device open in another program", true, "device", true},
                    HolderCase{"a loop device whose partition is open in another program", true, "p1", true},
                    HolderCase{"a loop device whose backing file is open in another program", true, "image", true}),
    [](const testing::TestParamInfo<HolderCase>& info) { return CaseName(info.param.name); });

// A loop device over one partition of the disk is a partition: refused
// on every run, as an image of one is; the loop device over the whole
// disk is taken.
TEST_F(HostDiskSafety, ALoopDeviceOverAPartitionIsRefused)
{
    std::string partition = Loop(image_, "-o " + std::to_string(Disk.osr2Start * 512) + " --sizelimit " +
                                             std::to_string(uint64_t(Disk.dosStart - Disk.osr2Start) * 512) + " ");
    if (partition.empty())
        GTEST_SKIP() << "no loop device can be made here";
    for (const char* run : {"--list", "--show-geometry", "--yes"}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Start({TessarkPath(), run, "--disk", partition}).Wait(), 1);
        EXPECT_EQ(Out(), "");
        EXPECT_EQ(Err(), "tessark: " + partition + " starts with a FAT boot sector, not a master boot record: it is a "
                         "partition (or a disk formatted without partitions), not a whole disk. tessark works on the "
                         "whole disk, whose master boot record lists the partitions: give --disk the disk the "
                         "partition is on (for example /dev/sda, not /dev/sda1)\n");
    }
    EXPECT_TRUE(Slurp(image_) == before_);
    EXPECT_FALSE(BackupThere());
    std::string whole = Loop(image_);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(Start({TessarkPath(), "--list", "--disk", whole}).Wait(), 0) << Err();
}

// The kernel keeps 15 characters of a program's name: the refusal names
// the holder whole, a program of that name or a link of that name to one.
TEST_F(HostDiskSafety, AHolderWithALongNameIsNamedWhole)
{
    const std::string name = "an-emulator-with-a-long-name";
    ASSERT_EQ(std::system(("cd '" + folder_ + "' && cp \"$(command -v sleep)\" " + name + " && ln -s \"$(command -v "
                           "sleep)\" " + name + "-link").c_str()),
              0);
    for (const std::string& program : {name, name + "-link"}) {
        SCOPED_TRACE(program);
        Child holder = Holder(image_, folder_ + "/" + program);
        EXPECT_EQ(Start({TessarkPath(), "--yes", "--disk", image_}).Wait(), 1);
        EXPECT_EQ(Err(), "tessark: " + image_ + " is open in another program: " + program + " (PID " +
                             std::to_string(holder.pid) + "); quit it first (DOSBox writes its copy back when it quits)\n");
        EXPECT_EQ(End(holder), 128 + SIGTERM);
    }
    EXPECT_TRUE(Slurp(image_) == before_);
}

// A VMDK descriptor of a flat extent: QEMU reads the disk from the extent,
// which another program (Bochs, on the extent as a flat image) may hold
// under its own name. Refused, naming the extent, until it ends.
TEST_F(HostDiskSafety, AProgramHoldingAFileQemuReadsTheDiskFromIsSeen)
{
    if (std::system("command -v qemu-img >/dev/null && command -v qemu-nbd >/dev/null") != 0)
        GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
#ifndef TESSARK_WITH_LIBNBD
    GTEST_SKIP() << "tessark is built without libnbd";
#endif
    const std::string descriptor = folder_ + "/flat.vmdk", extent = folder_ + "/flat-flat.vmdk";
    ASSERT_EQ(std::system(("qemu-img convert -f raw -O vmdk -o subformat=monolithicFlat '" + image_ + "' '" +
                           descriptor + "'").c_str()), 0);
    ASSERT_TRUE(Slurp(extent) == before_) << "the flat extent is not the disk";
    Child holder = Holder(extent);
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return OpenElsewhere(extent, 0); }));
    auto install = [&] {
        Child run = Start({TessarkPath(), "--disk", descriptor});
        run.Type("c\ryy");   // refused at start-up, it may end before it reads them
        return run.Wait();
    };
    EXPECT_EQ(install(), 1);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Err(), "tessark: " + extent + ", a file of the disk " + descriptor + ", is open in another program: sleep (PID " +
                         std::to_string(holder.pid) + "); quit it first\n");
    EXPECT_TRUE(Slurp(extent) == before_);
    EXPECT_FALSE(BackupThere());
    EXPECT_EQ(End(holder), 128 + SIGTERM);
    EXPECT_EQ(install(), 0) << Err();
    EXPECT_TRUE(Slurp(extent) == Installed());
}

// An image in QEMU's format is asked about before its read-only export
// starts, whose qemu-nbd then holds it too, and again between that
// export's end and the writable one's start. A program that holds the
// image at start-up, or opens it or a file QEMU reads the disk from (a
// flat VMDK's extent) while the last question waits, is named, and
// nothing is written.
struct QemuHolderCase {
    const char* name;
    bool vmdk;             // a flat VMDK, its extent held; else a qcow2, the image held
    bool whileLastQuestionWaits;
};
class AProgramHoldingAFileOfAnImageInQemusFormat : public HostDiskSafety,
                                                  public testing::WithParamInterface<QemuHolderCase> {};

TEST_P(AProgramHoldingAFileOfAnImageInQemusFormat, IsNamedAndNothingIsWritten)
{
    const QemuHolderCase& c = GetParam();
    if (std::system("command -v qemu-img >/dev/null && command -v qemu-nbd >/dev/null") != 0)
        GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
#ifndef TESSARK_WITH_LIBNBD
    GTEST_SKIP() << "tessark is built without libnbd";
#endif
    const std::string disk = folder_ + (c.vmdk ? "/flat.vmdk" : "/d.qcow2"),
                      held = c.vmdk ? folder_ + "/flat-flat.vmdk" : disk;
    ASSERT_EQ(std::system(("qemu-img convert -f raw -O " + std::string(c.vmdk ? "vmdk -o subformat=monolithicFlat" : "qcow2") +
                           " '" + image_ + "' '" + disk + "'").c_str()), 0);
    const std::vector<uint8_t> before = Slurp(held);
    std::optional<Child> holder;
    if (!c.whileLastQuestionWaits)
        holder.emplace(Holder(held));
    Child run = Start({TessarkPath(), "--disk", disk});
    if (c.whileLastQuestionWaits) {
        ASSERT_EQ(write(run.keys, "c\ry", 3), 3);
        ASSERT_TRUE(Within(std::chrono::seconds(60), [&] {
            int unread = -1;
            return ioctl(run.keys, FIONREAD, &unread) == 0 && unread == 0 && WaitsOnStandardInput(run.pid);
        })) << Err();
        holder.emplace(Holder(held));
        ASSERT_EQ(write(run.keys, "y", 1), 1);
    } else {
        run.Type("c\ryy");   // refused at start-up, it may end before it reads them
    }
    EXPECT_EQ(run.Wait(), 1);
    std::string sleeper = "sleep (PID " + std::to_string(holder->pid) + ")";
    std::string named = c.vmdk ? held + ", a file of the disk " + disk + ", is open in another program: " + sleeper +
                                     "; quit it first"
                               : disk + " is open in another program: " + sleeper +
                                     "; quit it first (DOSBox writes its copy back when it quits)";
    if (c.whileLastQuestionWaits) {
        EXPECT_EQ(Err(), "tessark: " + named + ". Nothing was written to the disk\n");
        EXPECT_TRUE(BackupThere());
    } else {
        EXPECT_EQ(Out(), "");
        EXPECT_EQ(Err(), "tessark: " + named + "\n");
        EXPECT_FALSE(BackupThere());
    }
    EXPECT_TRUE(Slurp(held) == before);
    EXPECT_EQ(End(*holder), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    HostDiskSafety, AProgramHoldingAFileOfAnImageInQemusFormat,
    testing::Values(QemuHolderCase{"a qcow2 held at start up", false, false},
                    QemuHolderCase{"a qcow2 opened while the last question waits", false, true},
                    QemuHolderCase{"a flat VMDK's extent opened while the last question waits", true, true}),
    [](const testing::TestParamInfo<QemuHolderCase>& info) { return CaseName(info.param.name); });

// Who holds the disk, decided from a folder laid out as /proc is: a
// process holding it is another program unless its parent is tessark
// (qemu-nbd, which tessark starts to serve it an image); one whose parent
// cannot be read counts as another.
struct FakeProcess {
    int pid;
    std::string parent;   // "self" for this process, "" for no status file
    bool holdsImage;      // else another file
    std::string comm = "";      // the kernel's 15 characters; "": bochs (qemu-nbd for tessark's own)
    std::string exe = "";       // the file it runs; "": none to be seen (another user's process)
    std::string cmdline = "";   // its arguments, NUL-separated; "": none
};
// A /proc/PID/cmdline: each argument ended by a NUL.
std::string Arguments(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += word + '\0';
    return line;
}

struct HoldersCase {
    const char* name;
    std::vector<FakeProcess> processes;
    Holders expected;
    std::string holder;
};
class HoldersInAProcessList : public testing::TestWithParam<HoldersCase> {};

TEST_P(HoldersInAProcessList, AreTheProgramsTessarkDidNotStart)
{
    const HoldersCase& c = GetParam();
    char folder[] = "/tmp/tessark-proc-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string root = folder, processes = root + "/proc", image = root + "/disk.img", other = root + "/other.img";
    std::ofstream(image) << "the disk";
    std::ofstream(other) << "another disk";
    std::filesystem::create_directories(processes + "/self");
    for (const FakeProcess& p : c.processes) {
        std::string dir = processes + "/" + std::to_string(p.pid);
        std::filesystem::create_directories(dir + "/fd");
        std::ofstream(dir + "/comm") << (!p.comm.empty() ? p.comm : p.parent == "self" ? "qemu-nbd" : "bochs") << "\n";
        if (!p.exe.empty()) {
            ASSERT_EQ(symlink(p.exe.c_str(), (dir + "/exe").c_str()), 0);
        }
        if (!p.cmdline.empty())
            std::ofstream(dir + "/cmdline") << p.cmdline;
        if (!p.parent.empty())
            std::ofstream(dir + "/status") << "Name:\tx\nPid:\t" << p.pid << "\nPPid:\t"
                                           << (p.parent == "self" ? std::to_string(getpid()) : p.parent) << "\n";
        ASSERT_EQ(symlink(root.c_str(), (dir + "/fd/0").c_str()), 0);
        ASSERT_EQ(symlink((p.holdsImage ? image : other).c_str(), (dir + "/fd/3").c_str()), 0);
    }
    struct stat info;
    ASSERT_EQ(stat(image.c_str(), &info), 0);
    std::string holder;
    EXPECT_EQ(OtherHolder(info, holder, processes), c.expected);
    EXPECT_EQ(holder, c.holder);
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    HostDiskSafety, HoldersInAProcessList,
    testing::Values(HoldersCase{"a program tessark started", {{300, "self", true}}, Holders::None, ""},
                    HoldersCase{"a program a program of tessark's started", {{300, "self", false}, {310, "300", true}},
                                Holders::None, ""},
                    HoldersCase{"a program started by another", {{300, "1", true}}, Holders::Found, "bochs (PID 300)"},
                    HoldersCase{"a program whose parent is unknown", {{300, "", true}}, Holders::Found, "bochs (PID 300)"},
                    HoldersCase{"another program beside tessark's own",
                                {{300, "self", true}, {400, "1", false}, {500, "1", true}}, Holders::Found,
                                "bochs (PID 500)"},
                    HoldersCase{"programs holding other files", {{300, "1", false}}, Holders::None, ""},
                    // The kernel's name cut to 15 characters, made whole.
                    HoldersCase{"a long name, whole in the file it runs",
                                {{300, "1", true, "qemu-system-i38", "/usr/bin/qemu-system-i386",
                                  Arguments({"qemu-system-i386", "-m", "16"})}},
                                Holders::Found, "qemu-system-i386 (PID 300)"},
                    HoldersCase{"a long name, whole in the file it runs, since deleted",
                                {{300, "1", true, "qemu-system-i38", "/usr/bin/qemu-system-i386 (deleted)"}},
                                Holders::Found, "qemu-system-i386 (PID 300)"},
                    HoldersCase{"a long name started through a link",
                                {{300, "1", true, "qemu-system-i38", "/opt/qemu/bin/qemu-7.2",
                                  Arguments({"/usr/local/bin/qemu-system-i386", "-m", "16"})}},
                                Holders::Found, "qemu-system-i386 (PID 300)"},
                    HoldersCase{"a long name whose file cannot be seen",
                                {{300, "1", true, "qemu-system-i38", "",
                                  Arguments({"qemu-system-i386", "-m", "16"})}},
                                Holders::Found, "qemu-system-i386 (PID 300)"},
                    HoldersCase{"a long name with neither to be seen", {{300, "1", true, "qemu-system-i38"}},
                                Holders::Found, "qemu-system-i38 (PID 300)"},
                    // A script: the interpreter runs it, under the script's name.
                    HoldersCase{"a script", {{300, "1", true, "holder.py", "/usr/bin/python3.11",
                                              Arguments({"python3", "holder.py"})}},
                                Holders::Found, "holder.py (PID 300)"}),
    [](const testing::TestParamInfo<HoldersCase>& info) { return CaseName(info.param.name); });

// A user who cannot look at root's open files cannot know that no other
// program has the disk: the install goes on, and says so once.
TEST_F(HostDiskSafety, AUserWhoCannotSeeEveryProcessIsTold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run tessark as nobody beside root's processes";
    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is not installed (Debian: util-linux)";
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(image_.c_str(), 0666), 0);
    Child run = Start({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TessarkPath(), "--disk", image_});
    EXPECT_TRUE(run.Type("c\ryy"));
    EXPECT_EQ(run.Wait(), 0) << Err();
    EXPECT_EQ(Err(), "tessark: cannot look at every process's open files (/proc): another program may hold " + image_ +
                         "\n");
    EXPECT_TRUE(Slurp(image_) == Installed());
}

// Where no lease can be had (a user's run on a file that is not the
// user's own), the processes are looked through instead: a program of the
// same user holding the image, at start-up or from while the last question
// waits, is named, and nothing is written.
class AProgramHoldingAnImageTheUserDoesNotOwn : public HostDiskSafety, public testing::WithParamInterface<bool> {};

TEST_P(AProgramHoldingAnImageTheUserDoesNotOwn, IsNamedAndNothingIsWritten)
{
    const bool whileLastQuestionWaits = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run tessark and the holder as nobody on root's image";
    if (std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "setpriv is not installed (Debian: util-linux)";
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(image_.c_str(), 0666), 0);
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::optional<Child> holder;
    if (!whileLastQuestionWaits)
        holder.emplace(Holder(image_, "sleep", nobody));
    std::vector<std::string> words = nobody;
    words.insert(words.end(), {TessarkPath(), "--disk", image_});
    Child run = Start(words);
    if (whileLastQuestionWaits) {
        ASSERT_EQ(write(run.keys, "c\ry", 3), 3);
        ASSERT_TRUE(Within(std::chrono::seconds(60), [&] {
            int unread = -1;
            return ioctl(run.keys, FIONREAD, &unread) == 0 && unread == 0 && WaitsOnStandardInput(run.pid);
        })) << Err();
        holder.emplace(Holder(image_, "sleep", nobody));
        ASSERT_EQ(write(run.keys, "y", 1), 1);
    } else {
        run.Type("c\ryy");   // refused at start-up, it may end before it reads them
    }
    EXPECT_EQ(run.Wait(), 1);
    std::string named = image_ + " is open in another program: sleep (PID " + std::to_string(holder->pid) +
                        "); quit it first (DOSBox writes its copy back when it quits)";
    // Root's processes are out of nobody's sight, which is said once at start-up.
    const std::string unseen = "tessark: cannot look at every process's open files (/proc): another program may hold " +
                               image_ + "\n";
    EXPECT_EQ(Err(), whileLastQuestionWaits ? unseen + "tessark: " + named + ". Nothing was written to the disk\n"
                                            : "tessark: " + named + "\n");
    EXPECT_TRUE(Slurp(image_) == before_);
    EXPECT_EQ(BackupThere(), whileLastQuestionWaits);
    EXPECT_EQ(End(*holder), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(HostDiskSafety, AProgramHoldingAnImageTheUserDoesNotOwn, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FromWhileTheLastQuestionWaits" : "AtStartUp";
                         });

// A block device the system uses: a mounted file system on it or on one
// of its partitions. (Not swap: the kernel would swap onto the test's
// device while it runs, and a swapoff under memory pressure can fail.)
struct UsedDeviceCase {
    const char* name;
    int partition;   // the partition used, or 0 for the whole device
};
class ABlockDeviceTheSystemUses : public HostDiskSafety, public testing::WithParamInterface<UsedDeviceCase> {};

TEST_P(ABlockDeviceTheSystemUses, IsRefused)
{
    const UsedDeviceCase& c = GetParam();
    std::string mountPoint = folder_ + "/mnt";
    std::filesystem::create_directory(mountPoint);
    std::string device = Loop(image_, c.partition ? "-P " : "");
    if (device.empty())
        GTEST_SKIP() << "no loop device can be made here";
    std::string used = c.partition ? LoopPartition(device, c.partition) : device;
    if (used.empty())
        GTEST_SKIP() << "the kernel makes no partition devices for loop devices here";
    if (std::system(("mkfs.ext2 -q -F " + used + " >/dev/null 2>&1").c_str()) != 0 ||
        std::system(("mount -o ro " + used + " " + mountPoint + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "an ext2 file system cannot be made and mounted on " << used << " here";
    std::vector<uint8_t> made = Slurp(image_);
    Child child = Start({TessarkPath(), "--disk", device});
    EXPECT_EQ(child.Wait(), 1);
    std::system(("umount " + mountPoint + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Err(), "tessark: " + device + " is in use: " + used + " is mounted on " + mountPoint + ": unmount it first\n");
    EXPECT_TRUE(Slurp(image_) == made);
}

INSTANTIATE_TEST_SUITE_P(HostDiskSafety, ABlockDeviceTheSystemUses,
                         testing::Values(UsedDeviceCase{"a mounted file system", 0},
                                         UsedDeviceCase{"a mounted partition", 2}),
                         [](const testing::TestParamInfo<UsedDeviceCase>& info) { return CaseName(info.param.name); });

// A loop device over the image, with a second one over the same file at
// partition 0's offset (as losetup -o makes them to mount a partition):
// what the second one is used for lives in the first one's sectors.
class SiblingLoop : public HostDiskSafety {
protected:
    void SetUp() override
    {
        HostDiskSafety::SetUp();
        whole_ = Loop(image_);
        if (whole_.empty())
            GTEST_SKIP() << "no loop device can be made here";
        offset_ = Loop(image_, "-o " + std::to_string(Disk.osr2Start * 512) + " --sizelimit " +
                                   std::to_string(60000 * 512) + " ");
        ASSERT_FALSE(offset_.empty()) << "a second loop device over the same file";
    }
    // tessark on the whole-disk loop device, to the instruction page.
    int RunOnWhole() { return Child(Start({TessarkPath(), "--disk", whole_})).Wait(); }
    std::string whole_, offset_;
};

TEST_F(SiblingLoop, ALoopDeviceIsRefusedWhileAnotherOverItsFileIsMounted)
{
    std::string mountPoint = folder_ + "/mnt";
    std::filesystem::create_directory(mountPoint);
    if (std::system(("mkfs.ext2 -q -F " + offset_ + " >/dev/null 2>&1").c_str()) != 0 ||
        std::system(("mount -o ro " + offset_ + " " + mountPoint + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "an ext2 file system cannot be made and mounted here";
    std::vector<uint8_t> made = Slurp(image_);
    EXPECT_EQ(RunOnWhole(), 1);
    std::system(("umount " + mountPoint).c_str());
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Err(), "tessark: " + whole_ + " is in use: " + offset_ + ", another loop device over " + image_ +
                         ", is mounted on " + mountPoint + ": unmount it first\n");
    EXPECT_TRUE(Slurp(image_) == made);

    // Unmounted, the second loop device is no user of the first's sectors.
    EXPECT_EQ(Child(Start({TessarkPath(), "--disk", whole_})).Wait(), 255) << Err();
    EXPECT_EQ(Err(), "");
}

TEST_F(SiblingLoop, ALoopDeviceIsRefusedWhileAnotherOverItsFileHasAHolder)
{
    const std::string name = "tessark-sibling-" + std::to_string(getpid());
    if (std::system(("dmsetup create " + name + " --table '0 8 linear " + offset_ + " 0' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no device-mapper device can be made here (dmsetup create failed)";
    std::string holder = std::filesystem::canonical("/dev/mapper/" + name).filename().string();
    std::vector<uint8_t> made = Slurp(image_);
    int code = RunOnWhole();
    std::system(("dmsetup remove " + name).c_str());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Err(), "tessark: " + whole_ + " is in use: " + offset_ + ", another loop device over " + image_ +
                         ", is held by " + holder + " (device mapper, RAID or LVM): release it first\n");
    EXPECT_TRUE(Slurp(image_) == made);
}

// Listing, the reports and the questions only read: the disk is opened
// for writing once, after the last Y, and never in a run that ends before.
TEST_F(HostDiskSafety, TheDiskIsOpenedForWritingOnlyForTheWrite)
{
    SKIP_WITHOUT_STRACE("the open calls cannot be seen");
    struct Case {
        std::string option, keys;
        int writeOpens;
    };
    for (const Case& c : std::vector<Case>{
             {"--show-geometry", "", 0}, {"", "x", 0}, {"", "c\x1b", 0}, {"", "c\ryn", 0}, {"", "c\ryy", 1}}) {
        const std::string& keys = c.keys;
        SCOPED_TRACE(c.option + keys);
        std::string trace = folder_ + "/trace";
        std::vector<std::string> words = {"strace", "-f", "-qq", "-e", "trace=openat,open", "-o", trace,
                                          TessarkPath(), "--disk", image_};
        if (!c.option.empty())
            words.push_back(c.option);
        Child child = Start(words);
        ASSERT_EQ(write(child.keys, keys.data(), keys.size()), ssize_t(keys.size()));
        EXPECT_EQ(child.Wait(), 0) << Err();
        std::istringstream lines(Text(trace));
        int opens = 0, writable = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\"" + image_ + "\"") == std::string::npos)
                continue;
            ++opens;
            writable += line.find("O_RDWR") != std::string::npos || line.find("O_WRONLY") != std::string::npos;
        }
        EXPECT_GE(opens, 1);
        EXPECT_EQ(writable, c.writeOpens) << Text(trace);
        std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
    }
}

// What the start-up checks found is checked again on the write handle:
// a disk that changed while the last question waited is not written. (A
// changed partition table or boot sector: TheDiskIsWrittenOnlyAsItWasShown.)
class TheWriteHandle;
struct ChangeCase {
    const char* name;
    // Changes the disk while the last question waits; "" when done, or why
    // it cannot be done here (the case is then skipped).
    std::function<std::string(TheWriteHandle&)> change;
    std::string words;
};

class TheWriteHandle : public HostDiskSafety, public testing::WithParamInterface<ChangeCase> {
public:
    ~TheWriteHandle() override
    {
        if (lockFd_ >= 0)
            close(lockFd_);
    }
    std::string Moved() const { return folder_ + "/old.img"; }
    int lockFd_ = -1;
    std::optional<Child> holder_;
};

TEST_P(TheWriteHandle, IsCheckedAgain)
{
    const ChangeCase& c = GetParam();
    Child child = Start({TessarkPath(), "--disk", image_});
    // Every key but the last Y taken and the backup made: the program
    // waits at the last question. (Taking the first Y is not enough: the
    // backup that follows it still reads the disk.)
    ASSERT_EQ(write(child.keys, "c\ry", 3), 3);
    SKIP_UNLESS_CALLS_SEEN(child.pid);
    ASSERT_TRUE(TakesTheNextKey(child));
    std::string cannot = c.change(*this);
    if (!cannot.empty())
        GTEST_SKIP() << c.name << ": " << cannot;
    std::vector<uint8_t> changed = Slurp(image_), movedBefore = Slurp(Moved());
    ASSERT_EQ(write(child.keys, "y", 1), 1);
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(Err().find(c.words), std::string::npos) << Err();
    EXPECT_NE(Err().find("Nothing was written to the disk"), std::string::npos) << Err();
    EXPECT_TRUE(Slurp(image_) == changed);
    EXPECT_TRUE(Slurp(Moved()) == movedBefore);
    chmod(image_.c_str(), 0644);
}

// Behind an HDI header the disk ends where the file does, less the header:
// cut there while the last question waits, the chosen sector is no longer
// on the disk, even though the file is still longer than the sector's
// offset on the disk. A write would have grown the file.
TEST_F(HostDiskSafety, AnHdiImageCutShortIsNotWrittenBehindItsHeader)
{
    const uint32_t header = 4096;
    const std::string hdi = folder_ + "/disk.hdi";
    WriteHdiImage(hdi, image_, Disk.geometry, header);
    Child child = Start({TessarkPath(), "--disk", hdi});
    ASSERT_EQ(write(child.keys, "c\ry", 3), 3);
    SKIP_UNLESS_CALLS_SEEN(child.pid);
    ASSERT_TRUE(TakesTheNextKey(child));
    const off_t cut = off_t(header) + off_t(Disk.osr2Start) * 512 + 511;
    ASSERT_GT(cut, off_t(Disk.osr2Start + 1) * 512) << "the cut must leave the file longer than the sector's disk offset";
    ASSERT_EQ(truncate(hdi.c_str(), cut), 0);
    std::vector<uint8_t> changed = Slurp(hdi);
    ASSERT_EQ(write(child.keys, "y", 1), 1);
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(Err().find(hdi + " has shrunk to " + std::to_string(cut - header) + " bytes while the program ran"),
              std::string::npos) << Err();
    EXPECT_NE(Err().find("Nothing was written to the disk"), std::string::npos) << Err();
    EXPECT_TRUE(Slurp(hdi) == changed) << "the image was written or grown";
}

// The file opened for the write is the one read by its device as well as
// its inode number: a file system mounted over the image's folder while
// the last question waits, holding a copy of the image under the same
// name and inode number (two fresh tmpfs mounts number their files
// alike), is not written, and neither is the image. The run has a mount
// namespace of its own; a program entered into it (nsenter) mounts the
// copy and keeps the namespace, with the first mount bound elsewhere,
// for the test to look at both after the run.
class AFileOfTheSameInodeOnAnotherFileSystem : public HostDiskSafety,
                                               public testing::WithParamInterface<const char*> {};

TEST_P(AFileOfTheSameInodeOnAnotherFileSystem, IsNotTheDiskRead)
{
    const std::string name = GetParam(), mounted = folder_ + "/mnt", first = folder_ + "/first";
    ASSERT_TRUE(std::filesystem::create_directory(mounted) && std::filesystem::create_directory(first));
    if (std::system(("command -v nsenter >/dev/null && unshare --mount --propagation private "
                     "mount -t tmpfs tessark '" + mounted + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no file system can be mounted in a mount namespace of its own here (unshare, nsenter)";
    std::string source = image_;
    if (name != "d.img") {
#ifndef TESSARK_WITH_LIBNBD
        GTEST_SKIP() << "tessark is built without libnbd";
#endif
        if (std::system("command -v qemu-img >/dev/null && command -v qemu-nbd >/dev/null") != 0)
            GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
        source = folder_ + "/" + name;
        ASSERT_EQ(std::system(("qemu-img convert -f raw -O qcow2 '" + image_ + "' '" + source + "'").c_str()), 0);
    }
    const std::string copy = "mount -t tmpfs tessark \"$0\" && cp \"$1\" \"$0/\"";
    Child child = Start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                         copy + " && exec \"$2\" --disk \"$0/$3\"", mounted, source, TessarkPath(), name});
    ASSERT_EQ(write(child.keys, "c\ry", 3), 3);
    SKIP_UNLESS_CALLS_SEEN(child.pid);
    ASSERT_TRUE(TakesTheNextKey(child)) << Err();
    const std::string inRun = "/proc/" + std::to_string(child.pid) + "/root";
    struct stat read, other;
    ASSERT_EQ(stat((inRun + mounted + "/" + name).c_str(), &read), 0);
    Child keeper = Start({"nsenter", "-t", std::to_string(child.pid), "-m", "sh", "-c",
                          "mount --bind \"$0\" \"$2\" && " + copy + " && exec sleep 600", mounted, source, first},
                         -1, "keeper.");
    const std::string inKeeper = "/proc/" + std::to_string(keeper.pid) + "/root";
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] {
        return Text("/proc/" + std::to_string(keeper.pid) + "/comm") == "sleep\n";
    })) << Text(folder_ + "/keeper.err");
    ASSERT_EQ(stat((inKeeper + mounted + "/" + name).c_str(), &other), 0);
    ASSERT_NE(other.st_dev, read.st_dev);
    if (other.st_ino != read.st_ino)
        GTEST_SKIP() << "this kernel's tmpfs does not number each mount's files from the start";
    const std::vector<uint8_t> image = Slurp(inKeeper + first + "/" + name), copied = Slurp(inKeeper + mounted + "/" + name);
    ASSERT_TRUE(copied == image);
    ASSERT_EQ(write(child.keys, "y", 1), 1);
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(Err().find(mounted + "/" + name + " is no longer the disk tessark read: it was replaced while the "
                         "program ran. Nothing was written to the disk\n"),
              std::string::npos) << Err();
    EXPECT_TRUE(Slurp(inKeeper + mounted + "/" + name) == copied) << "the other file system's copy was written";
    EXPECT_TRUE(Slurp(inKeeper + first + "/" + name) == image) << "the image was written";
}

INSTANTIATE_TEST_SUITE_P(HostDiskSafety, AFileOfTheSameInodeOnAnotherFileSystem, testing::Values("d.img", "d.qcow2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "d.img" ? "Raw" : "Qcow2";
                         });

INSTANTIATE_TEST_SUITE_P(
    HostDiskSafety, TheWriteHandle,
    testing::Values(
        ChangeCase{"the image replaced by another file",
                   [](TheWriteHandle& t) {
                       std::filesystem::rename(t.image_, t.Moved());
                       std::filesystem::copy_file(t.Moved(), t.image_);
                       return std::string();
                   },
                   "is no longer the disk tessark read"},
        ChangeCase{"the image cut short",
                   [](TheWriteHandle& t) {
                       EXPECT_EQ(truncate(t.image_.c_str(), 10 * 512), 0);
                       return std::string();
                   },
                   "has shrunk to 5120 bytes"},
        ChangeCase{"the image made read-only",
                   [](TheWriteHandle& t) {
                       EXPECT_EQ(chmod(t.image_.c_str(), 0444), 0);
                       return std::string();
                   },
                   "no write permission for anyone"},
        ChangeCase{"a loop device set up over it",
                   [](TheWriteHandle& t) {
                       return t.Loop(t.image_).empty() ? std::string("no loop device can be made here") : std::string();
                   },
                   "it is the backing file of loop device /dev/loop"},
        ChangeCase{"another program took a write lock",
                   [](TheWriteHandle& t) {
                       // As a QEMU that opens it for writing without testing first.
                       t.lockFd_ = open(t.image_.c_str(), O_RDONLY | O_CLOEXEC);
                       struct flock lock;
                       std::memset(&lock, 0, sizeof lock);
                       lock.l_type = F_RDLCK;
                       lock.l_whence = SEEK_SET;
                       lock.l_start = 101;
                       lock.l_len = 1;
                       EXPECT_EQ(fcntl(t.lockFd_, F_OFD_SETLK, &lock), 0);
                       return std::string();
                   },
                   "is in use: another program has it open and holds a \"write\" lock"},
        ChangeCase{"another program opened it",
                   [](TheWriteHandle& t) {
                       t.holder_.emplace(t.Holder(t.image_));
                       return std::string();
                   },
                   "is open in another program: sleep (PID"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return CaseName(info.param.name); });
}  // namespace

namespace {
// The partition table and the chosen partition's boot sector changed by
// another program while a question waits: the table shown is what the
// pick was made from, the boot sector read is what the report and the
// backup show. Either changed, nothing is written, exit 1, and BOOTSEC.ORI
// is as the run left it before the change.
TEST_F(HostDiskSafety, TheDiskIsWrittenOnlyAsItWasShown)
{
    const Sector original = Disk.Osr2BootSector();
    const std::vector<uint8_t> originalBackup = BackupFile(original, 0, 0);
    const std::string backupPath = folder_ + "/BOOTSEC.ORI";
    // Partition 0 moved from sector 63 to 2016 (cylinder 2), with a boot sector there.
    auto moveTable = [&] {
        WriteImageBytes(image_, 2016 * 512, std::vector<uint8_t>(original.begin(), original.end()));
        Sector moved = MasterBootRecord({EntryAt(Disk.geometry, 2016, 6, 18000, true),
                                         EntryAt(Disk.geometry, Disk.dosStart, 6, 40000)});
        WriteImageBytes(image_, 0, std::vector<uint8_t>(moved.begin(), moved.end()));
    };
    // Another serial and label in partition 0's sector, as a re-format leaves it.
    auto reformat = [&] {
        Sector sector = ReadImageSector(image_, Disk.osr2Start);
        PutLe32(&sector[0x27], 0x5EED0001);
        std::memcpy(&sector[0x2B], "NEW VOLUME ", 11);
        WriteImageBytes(image_, uint64_t(Disk.osr2Start) * 512, std::vector<uint8_t>(sector.begin(), sector.end()));
    };
    const std::string table = "tessark: the partition table of " + image_ + " changed since it was shown: nothing was written\n",
                      bootSector = "tessark: the boot sector of partition 0 on " + image_ +
                                   " changed since it was read (a re-format?): nothing was written",
                      keptBackup = "; BOOTSEC.ORI holds the sector as it was read";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool installed;                  // the disk holds an installed sector, BOOTSEC.ORI the original
        std::string keysBefore;          // the keys up to the question that waits
        std::function<void()> change;
        std::string err;
        bool backupAfter;                // BOOTSEC.ORI then holds the original sector
    };
    for (const Case& c : std::vector<Case>{
             {"install: the table moved at the proceed question", {}, false, "c\r", moveTable, table, false},
             {"install: the table moved at the last question", {}, false, "c\ry", moveTable, table, true},
             {"install: the boot sector re-formatted at the last question", {}, false, "c\ry", reformat,
              bootSector + keptBackup + "\n", true},
             {"install -N: the boot sector re-formatted at the last question", {"--", "-N"}, false, "c\ry", reformat,
              bootSector + "\n", false},
             {"install --backup: the boot sector re-formatted at the last question",
              {"--backup", folder_ + "/SAVED.ORI"}, false, "c\ry", reformat,
              bootSector + "; " + folder_ + "/SAVED.ORI holds the sector as it was read\n", false},
             {"dry run: the boot sector re-formatted at the last question", {"--dry-run"}, false, "c\ry", reformat,
              bootSector + "\n", false},
             {"restore: the table moved at the proceed question", {"--", "-R"}, true, "c\r", moveTable, table, true},
             {"restore: the boot sector re-formatted at the last question", {"--", "-R"}, true, "c\ry", reformat,
              bootSector + "\n", true},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(backupPath);
        std::vector<uint8_t> disk = before_;
        if (c.installed) {
            Sector installed = ::Installed(original);
            std::memcpy(&disk[size_t(Disk.osr2Start) * 512], installed.data(), 512);
            WriteWholeFile(backupPath, originalBackup);
        }
        WriteWholeFile(image_, disk);

        std::vector<std::string> words = {TessarkPath(), "--disk", image_};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        Child child = Start(words);
        ASSERT_EQ(write(child.keys, c.keysBefore.data(), c.keysBefore.size()), ssize_t(c.keysBefore.size()));
        SKIP_UNLESS_CALLS_SEEN(child.pid);
        ASSERT_TRUE(TakesTheNextKey(child));
        c.change();
        std::vector<uint8_t> changed = Slurp(image_);
        ASSERT_EQ(write(child.keys, "yy", 2), 2);
        EXPECT_EQ(child.Wait(), 1) << Out();
        EXPECT_EQ(Err(), c.err);
        EXPECT_TRUE(Slurp(image_) == changed) << "the disk was written";
        EXPECT_EQ(BackupThere(), c.backupAfter);
        if (c.backupAfter) {
            EXPECT_TRUE(Slurp(backupPath) == originalBackup);
        }
    }
}
}  // namespace

namespace {
// The write or its flush failing, as a failing disk makes them fail
// (strace injects the error into that one disk's calls): standard error
// says which call failed. A failed pwrite left the old sector, and the
// screen says so from the sector read back. A failed fsync after a whole
// pwrite is no success, whatever the sector reads as: here the sector
// did reach the disk (strace skips the call, and the kernel writes the
// page for the read past its cache), and the run says so; tessark -R then
// puts the original back. A scripted run whose pwrite failed wrote nothing
// and ends 1, the failed call its one line on standard error.
TEST_F(HostDiskSafety, AFailedWriteOrFlushIsReadBack)
{
    SKIP_WITHOUT_STRACE("no error can be injected into the write");
    const std::string flushed = "-> Yes\n";
    const std::string oldOne = "-> Yes\n\n Error writing boot sector: 255  Please contact VORMIK !\n"
                               " The sector on the disk is still the old one.\nNo changes were made.\n";
    const std::string newOne = "flushing sector 63 of " + image_ + " failed (Input/output error), so the disk may "
                               "not have kept the sector: read past the system's cache, it holds the new one, but a "
                               "disk that failed a flush may yet lose it";
    struct Case {
        const char* call;
        std::string argument;
        int exitCode;
        std::string failed, ending;
        bool sectorWritten;
        const char* hostOption = nullptr;
    };
    for (const Case& c : std::vector<Case>{
             {"pwrite64", "", 0, "writing sector 63 of " + image_ + " failed (Input/output error)", oldOne, false},
             {"pwrite64", "", 1, "writing sector 63 of " + image_ + " failed (Input/output error)", oldOne, false,
              "--yes"},
             {"fsync", "", 1,
              newOne + "; BOOTSEC.ORI holds the sector the image had: tessark --disk " + image_ +
                  " -R puts it back once the image is sound",
              flushed, true},
             {"fsync", "-N", 1, newOne, flushed, true},
         }) {
        SCOPED_TRACE(std::string(c.call) + " " + c.argument + (c.hostOption ? c.hostOption : ""));
        std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
        {
            std::ofstream file(image_, std::ios::binary);
            file.write(reinterpret_cast<const char*>(before_.data()), std::streamsize(before_.size()));
        }
        std::vector<std::string> words = {"strace", "-qq", "-o", "/dev/null", "-P", image_, "-e",
                                          std::string("inject=") + c.call + ":error=EIO", TessarkPath(),
                                          "--disk", image_};
        if (c.hostOption)
            words.push_back(c.hostOption);
        if (!c.argument.empty())
            words.insert(words.end(), {"--", c.argument});
        Child child = Start(words);
        ASSERT_EQ(write(child.keys, "c\ryy", 4), 4);
        EXPECT_EQ(child.Wait(), c.exitCode) << Err();
        std::string out = Out();
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.ending.size())), c.ending) << out;
        EXPECT_EQ(Err(), "tessark: " + c.failed + "\n");
        EXPECT_TRUE(Slurp(image_) == (c.sectorWritten ? Installed() : before_));
        EXPECT_EQ(BackupThere(), c.argument.empty());
        if (!c.argument.empty())
            continue;

        EXPECT_EQ(Run({"--", "-R"}, "c\ryy"), 0) << Err();
        EXPECT_TRUE(Slurp(image_) == before_) << Out();
    }
}

// tessark under the fault shim on `disk`, which plays it as a disk whose
// flush fails: `direct` says what a read with O_DIRECT does there.
std::vector<std::string> UnderFailingFlush(const std::string& disk, const std::string& direct,
                                           const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {"env", std::string("LD_PRELOAD=") + TESSARK_FLUSH_FAULT_SHIM,
                                      "TESSARK_FAULT_DISK=" + disk, "TESSARK_FAULT_DIRECT=" + direct,
                                      // the shim is loaded before the sanitizers' runtime
                                      "ASAN_OPTIONS=verify_asan_link_order=0", TessarkPath(), "--disk", disk};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The shim itself: a write reaches only the cache, the first flush after
// it fails and the next succeeds, a buffered read sees the new bytes, a
// read past the cache the old ones, which stay on the disk.
TEST(FlushFaultShim, PlaysAFailedFlushAsTheKernelHasIt)
{
    char pattern[] = "/tmp/tessark-flush-shim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern, file = folder + "/disk";
    const std::string written = "write: 512\nflush: Input/output error\nflush again: 0\nbuffered read: 512 N\n";
    for (const auto& [direct, seen] : std::vector<std::pair<std::string, std::string>>{
             {"reads", "direct open: done\ndirect read: 4096 O\n"},
             {"refused", "direct open: Invalid argument\n"},
             {"fails", "direct open: done\ndirect read: Input/output error \n"},
         }) {
        SCOPED_TRACE(direct);
        std::ofstream(file, std::ios::binary) << std::string(65536, 'O');
        HostResult result = RunHostProgram({"env", std::string("LD_PRELOAD=") + TESSARK_FLUSH_FAULT_SHIM,
                                            "TESSARK_FAULT_DISK=" + file, "TESSARK_FAULT_DIRECT=" + direct,
                                            TESSARK_FLUSH_FAULT_PROBE, file},
                                           folder, "");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, written + seen);
        EXPECT_EQ(Text(file), std::string(65536, 'O')) << "the write reached the disk";
    }
    std::filesystem::remove_all(folder);
}

// A flush that fails the way the kernel has it fail: the cache keeps the
// new sector the disk never took. The run ends as a failed write through
// qemu-nbd does, exit status 1 and no success line, and says what the
// disk holds only from a read past the cache, or that it cannot tell.
TEST_F(HostDiskSafety, AFailedFlushIsNoSuccess)
{
    const std::string failed = "tessark: flushing sector 63 of " + image_ + " failed (Input/output error), so the "
                               "disk may not have kept the sector: ",
                      cannot = "tessark cannot tell what it holds, as it cannot read the sector past the system's "
                               "cache (",
                      oldOne = "read past the system's cache, it still holds the old one",
                      putBack = "; BOOTSEC.ORI holds the sector the image had: tessark --disk " + image_ +
                                " -R puts it back once the image is sound",
                      again = "; BOOTSEC.ORI still holds the sector being put back: run tessark --disk " + image_ +
                              " -R again once the image is sound";
    struct Case {
        const char* name;
        std::string direct;
        std::vector<std::string> arguments;
        bool installed;   // before the run: the disk holds an installed sector, BOOTSEC.ORI the original
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {"install, read past the cache", "reads", {}, false, failed + oldOne + "\n"},
             {"install -N, read past the cache", "reads", {"--", "-N"}, false, failed + oldOne + "\n"},
             {"install, no O_DIRECT", "refused", {}, false, failed + cannot + "Invalid argument)" + putBack + "\n"},
             {"install, the read past the cache fails", "fails", {}, false,
              failed + cannot + "Input/output error)" + putBack + "\n"},
             {"install -N, no O_DIRECT", "refused", {"--", "-N"}, false, failed + cannot + "Invalid argument)\n"},
             {"restore, read past the cache", "reads", {"--", "-R"}, true, failed + oldOne + again + "\n"},
             {"restore, no O_DIRECT", "refused", {"--", "-R"}, true,
              failed + cannot + "Invalid argument)" + again + "\n"},
         }) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
        std::vector<uint8_t> disk = c.installed ? Installed() : before_;
        WriteWholeFile(image_, disk);
        if (c.installed)
            WriteWholeFile(folder_ + "/BOOTSEC.ORI", BackupFile(Disk.Osr2BootSector(), 0, 0));
        Child child = Start(UnderFailingFlush(image_, c.direct, c.arguments));
        ASSERT_TRUE(child.Type("c\ryy"));
        EXPECT_EQ(child.Wait(), 1) << Err();
        std::string out = Out();
        EXPECT_EQ(out.find("All done"), std::string::npos) << out;
        EXPECT_EQ(out.find("The sector on the disk"), std::string::npos) << out;
        const std::string lastAnswer = "Data on disk may be lost !   -> Yes\n";
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), lastAnswer.size())), lastAnswer) << out;
        EXPECT_EQ(Err(), c.err);
        EXPECT_TRUE(Slurp(image_) == disk) << "the disk took the write";
        bool saved = c.installed || c.arguments.empty();
        EXPECT_EQ(BackupThere(), saved);
        if (saved) {
            EXPECT_TRUE(Slurp(folder_ + "/BOOTSEC.ORI") == BackupFile(Disk.Osr2BootSector(), 0, 0));
        }
    }
}

// The same on a block device, a loop device over the image: one of 512-byte
// sectors and one of 4096-byte sectors, which O_DIRECT reads only in whole
// 4096-byte blocks. Needs root and loop devices.
TEST_F(HostDiskSafety, AFailedFlushOnABlockDeviceIsNoSuccess)
{
    for (const char* flags : {"", "--sector-size 4096 "}) {
        SCOPED_TRACE(flags);
        std::string loop = Loop(image_, flags);
        if (loop.empty())
            GTEST_SKIP() << "no loop device can be set up here (root and the loop driver needed)";
        const std::string failed = "tessark: flushing sector 63 of " + loop + " failed (Input/output error), so the "
                                   "disk may not have kept the sector: ";
        struct Case {
            std::string direct, err;
        };
        for (const Case& c : std::vector<Case>{
                 {"reads", failed + "read past the system's cache, it still holds the old one\n"},
                 {"refused", failed + "tessark cannot tell what it holds, as it cannot read the sector past the "
                                      "system's cache (Invalid argument); BOOTSEC.ORI holds the sector the disk had: "
                                      "tessark --disk " + loop + " -R puts it back once the disk is sound\n"},
             }) {
            SCOPED_TRACE(c.direct);
            std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
            Child child = Start(UnderFailingFlush(loop, c.direct, {}));
            ASSERT_TRUE(child.Type("c\ryy"));
            EXPECT_EQ(child.Wait(), 1) << Err();
            EXPECT_EQ(Out().find("All done"), std::string::npos) << Out();
            EXPECT_EQ(Err(), c.err);
            EXPECT_TRUE(Slurp(image_) == before_) << "the disk took the write";
            EXPECT_TRUE(Slurp(folder_ + "/BOOTSEC.ORI") == BackupFile(Disk.Osr2BootSector(), 0, 0));
        }
        DetachLoops();
    }
}
// Ctrl-C ends a scripted run at once, as Ctrl-Break ends it on the PC, even
// while it waits for a key from a pipe that stays open: "^C", exit status
// 255, the disk as it was. A question that takes any key ends at its echo;
// the partition prompt, which lets the break's key pass, ends there.
TEST_F(HostDiskSafety, CtrlCEndsARunWaitingOnAnOpenPipe)
{
    struct Case {
        const char* question;
        std::string keys, end;
        bool backup;   // saved before the question
    };
    for (const Case& c : std::vector<Case>{
             {"the instruction page", "", " -> Exit^C", false},
             {"the partition prompt", "c", "(0..3) -> ^C", false},
             {"the last confirmation", "c\ry", "   -> No^C", true},
         }) {
        SCOPED_TRACE(c.question);
        std::filesystem::remove(folder_ + "/BOOTSEC.ORI");
        Child child = Start({TessarkPath(), "--disk", image_});
        ASSERT_EQ(write(child.keys, c.keys.data(), c.keys.size()), ssize_t(c.keys.size()));
        SKIP_UNLESS_CALLS_SEEN(child.pid);
        ASSERT_TRUE(TakesTheNextKey(child));
        ASSERT_EQ(kill(child.pid, SIGINT), 0);
        int status = 0;
        bool ended = Within(std::chrono::seconds(30), [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; });
        ASSERT_TRUE(ended) << "still waiting with the pipe open";
        child.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
        std::string out = Out();
        std::string last = out.substr(0, out.find_last_not_of("\n") + 1);
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_EQ(last.substr(last.size() - std::min(last.size(), c.end.size())), c.end) << out;
        EXPECT_TRUE(Slurp(image_) == before_);
        EXPECT_EQ(BackupThere(), c.backup);
    }
}
}  // namespace

namespace {
// Install on one image, then -R on another whose partition holds a file
// system of its own: the BOOTSEC.ORI of the first does not go onto the
// second unasked. The keys of a plain restore (C, Enter, Y, Y) now answer
// "Restore anyway" and run out at the last question: nothing is written.
TEST_F(HostDiskSafety, AnotherDisksBackupIsRestoredOnlyWhenTheUserInsists)
{
    ASSERT_EQ(Run({}, "c\ryy"), 0) << Err();
    ASSERT_TRUE(BackupThere());
    std::vector<uint8_t> backup = Slurp(folder_ + "/BOOTSEC.ORI");

    std::string other = folder_ + "/other.img";
    DiskSpec made = Disk.Make();
    Sector own = FatBootSector("MSWIN4.1", "FAT16   ", 1001, Disk.osr2Start, made.geometry);
    PutLe32(&own[0x27], 0x0BADF00D);
    made.sectors[Disk.osr2Start] = own;
    WriteDiskImage(other, made.geometry.Bytes(), made.sectors);
    const std::vector<uint8_t> untouched = Slurp(other);
    struct Case {
        std::string keys;
        int exitCode;
        std::string ending;
        bool written;
    };
    for (const Case& c : std::vector<Case>{
             {"c\ryy", 255, "Data on disk may be lost !   -> ^C\n", false},
             {"c\ryn", 0, "-> No\n\nNo changes were made. Aborted.\n", false},
             {"c\ryyy", 0, "New boot sector successfully installed ! All done.\n", true},
         }) {
        SCOPED_TRACE(c.keys);
        Child child = Start({TessarkPath(), "--disk", other, "--", "-R"});
        ASSERT_EQ(write(child.keys, c.keys.data(), c.keys.size()), ssize_t(c.keys.size()));
        EXPECT_EQ(child.Wait(), c.exitCode) << Err();
        std::string out = Out();
        EXPECT_NE(out.find("  WARNING:  The saved sector is not the one of this partition's file system !\n"
                           "            They differ in: total sectors, serial number.\n"
                           "   Restore anyway ? (y/N)   Data may be lost !   -> "),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.ending.size())), c.ending) << out;
        std::vector<uint8_t> expected = untouched;
        if (c.written)
            std::copy(backup.begin(), backup.begin() + 512, expected.begin() + size_t(Disk.osr2Start) * 512);
        EXPECT_TRUE(Slurp(other) == expected);
        EXPECT_TRUE(Slurp(folder_ + "/BOOTSEC.ORI") == backup);
    }
}
}  // namespace

namespace {
// A chosen partition whose CHS start reaches another sector than its LBA
// field names is refused once chosen, before the backup on install and
// before the write on restore.
TEST_F(HostDiskSafety, AStartThatDisagreesWithItsLbaFieldIsRefusedWhenChosen)
{
    // Partition 0 starts at head 1, sector 1, sector 63; its LBA field says 64.
    before_[446 + 8] = 64;
    {
        std::ofstream file(image_, std::ios::binary);
        file.write(reinterpret_cast<const char*>(before_.data()), std::streamsize(before_.size()));
    }
    std::vector<uint8_t> backup = BackupFile(Disk.Osr2BootSector(), 0, 0);
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "install");
        std::string backupPath = folder_ + "/BOOTSEC.ORI";
        std::filesystem::remove(backupPath);
        if (restore) {
            std::ofstream file(backupPath, std::ios::binary);
            file.write(reinterpret_cast<const char*>(backup.data()), std::streamsize(backup.size()));
        }
        EXPECT_EQ(Run(restore ? std::vector<std::string>{"--", "-R"} : std::vector<std::string>{}, "c\ryyy"), 1);
        std::string err = Err();
        for (const char* word : {"the chosen partition starts at sector 64 by its LBA field",
                                        "(cylinder 0, head 1, sector 1) is sector 63", "16 heads and 63 sectors",
                                        "nothing was written"})
            EXPECT_NE(err.find(word), std::string::npos) << "'" << word << "' not in: " << err;
        EXPECT_EQ(Out().find("Backing up"), std::string::npos);
        EXPECT_TRUE(Slurp(image_) == before_);
        EXPECT_EQ(BackupThere(), restore);
        if (restore) {
            EXPECT_TRUE(Slurp(backupPath) == backup);
        }
    }
}
}  // namespace
