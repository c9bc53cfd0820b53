// Nothing of tessark's outlives it: whatever signal ends a run while one of
// its qemu-nbd starts or ends, that qemu-nbd ends too, no socket or folder
// stays in $TMPDIR, and the next run on the image is not refused. A
// stand-in for qemu-nbd stops at the moment it starts (or, having served,
// ends), tells the test, and goes on when the test lets it go; so each
// signal lands at that moment every time.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "disk/host_command.h"
#include "support/disk_fixtures.h"
#include "support/host_program.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto Patience = std::chrono::seconds(30);

std::string Link(const std::string& path)
{
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, size_t(length)) : "";
}

// The processes whose environment holds `variable` ("NAME=value"),
// zombies left out: what a run given it has left behind. (qemu-nbd moves
// to "/", so its folder does not tell.)
std::vector<std::string> RunningWith(const std::string& variable)
{
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    while (struct dirent* entry = proc ? readdir(proc) : nullptr) {
        std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string environment = '\0' + HostCommand::Slurp("/proc/" + pid + "/environ");
        std::string stat = HostCommand::Slurp("/proc/" + pid + "/stat");
        size_t state = stat.rfind(") ");
        if (environment.find('\0' + variable + '\0') != std::string::npos && state != std::string::npos &&
            stat.compare(state + 2, 1, "Z") != 0)
            found.push_back(pid + " " + Link("/proc/" + pid + "/exe"));
    }
    if (proc)
        closedir(proc);
    return found;
}

// Polls until no such process runs any more, or the deadline passes; the
// ones that still run then.
std::string LeftRunning(const std::string& variable)
{
    auto deadline = Clock::now() + Patience;
    std::vector<std::string> left;
    while (!(left = RunningWith(variable)).empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string listed;
    for (const std::string& process : left)
        listed += process + "; ";
    return listed;
}

// The names in a folder.
std::string Names(const std::string& folder)
{
    std::string names;
    DIR* listing = opendir(folder.c_str());
    while (struct dirent* entry = listing ? readdir(listing) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names += std::string(entry->d_name) + " ";
    if (listing)
        closedir(listing);
    return names;
}

// Whether process `pid` sleeps in ppoll, as the host program does while
// a question waits for its key, and nowhere else.
bool WaitsForAKey(pid_t pid)
{
    std::string call = HostCommand::Slurp("/proc/" + std::to_string(pid) + "/syscall");
    return call.compare(0, std::to_string(SYS_ppoll).size() + 1, std::to_string(SYS_ppoll) + " ") == 0;
}

enum class Moment { Starts, Ends, DialogueWaits };

struct Kill {
    const char* name;
    int start;        // the qemu-nbd held: 1 the dialogue's, 2 the writable one (which also reads the sector back)
    Moment moment;
    int signal;
    int exitCode;     // tessark's, as a shell reports it
};

std::ostream& operator<<(std::ostream& out, const Kill& kill) { return out << kill.name; }

// SIGTERM and SIGHUP end the run as they end any program, once its
// qemu-nbd has ended; SIGKILL leaves no choice; SIGINT is the PC's
// Ctrl-Break, which ends the run at its next output (255).
const Kill Kills[] = {
    {"DialogueExportStartsSIGKILL", 1, Moment::Starts, SIGKILL, 128 + SIGKILL},
    {"DialogueExportStartsSIGTERM", 1, Moment::Starts, SIGTERM, 128 + SIGTERM},
    {"DialogueExportStartsSIGHUP", 1, Moment::Starts, SIGHUP, 128 + SIGHUP},
    {"DialogueExportStartsSIGINT", 1, Moment::Starts, SIGINT, 255},
    {"WritableExportStartsSIGKILL", 2, Moment::Starts, SIGKILL, 128 + SIGKILL},
    {"WritableExportStartsSIGTERM", 2, Moment::Starts, SIGTERM, 128 + SIGTERM},
    {"WritableExportStartsSIGHUP", 2, Moment::Starts, SIGHUP, 128 + SIGHUP},
    {"WritableExportStartsSIGINT", 2, Moment::Starts, SIGINT, 255},
    // After the write and its read-back: qemu-nbd has closed the image and
    // not yet been reaped.
    {"WritableExportEndsSIGKILL", 2, Moment::Ends, SIGKILL, 128 + SIGKILL},
    {"WritableExportEndsSIGTERM", 2, Moment::Ends, SIGTERM, 128 + SIGTERM},
    {"WritableExportEndsSIGHUP", 2, Moment::Ends, SIGHUP, 128 + SIGHUP},
    {"WritableExportEndsSIGINT", 2, Moment::Ends, SIGINT, 255},
    {"DialogueWaitsSIGKILL", 0, Moment::DialogueWaits, SIGKILL, 128 + SIGKILL},
    {"DialogueWaitsSIGTERM", 0, Moment::DialogueWaits, SIGTERM, 128 + SIGTERM},
    {"DialogueWaitsSIGHUP", 0, Moment::DialogueWaits, SIGHUP, 128 + SIGHUP},
    {"DialogueWaitsSIGINT", 0, Moment::DialogueWaits, SIGINT, 255},
};

class QemuNbdRun : public testing::Test {
protected:
    void SetUp() override
    {
#ifndef TESSARK_WITH_LIBNBD
        GTEST_SKIP() << "tessark is built without libnbd: images in QEMU's formats are refused";
#endif
        if (!HostCommand::HasQemuImg() || !HostCommand::HasProgram("qemu-nbd"))
            GTEST_SKIP() << "qemu-img or qemu-nbd is missing (Debian: qemu-utils)";
        Osr2Disk layout{{64, 16, 63}};
        DiskSpec disk = layout.Make();
        host_.WriteDisk("raw.img", disk);
        raw_ = HostCommand::Slurp(host_.Path("raw.img"));
        Sector installed = Installed(disk.sectors.at(layout.osr2Start));
        installed_ = std::string(installed.begin(), installed.end());
        ASSERT_EQ(host_.Shell("qemu-img convert -f raw -O qcow2 raw.img d.qcow2 && mkdir tmp"), 0);
    }

    // The stand-in: the start numbered `held` tells its process id on
    // started.fifo and waits for a line on go.fifo; then, as every other
    // start, it is the real qemu-nbd (same process). Held as it ends, it
    // runs the real one in a subshell and tells and waits after that has
    // exited, then exits as it did.
    void UseStandIn(int held, Moment moment)
    {
        OpenFifos();
        std::string hold = "echo $$ > started.fifo; read go < go.fifo";
        WriteStandIn("n=0; [ -e starts ] && read n < starts; n=$((n + 1)); echo $n > starts\n"
                     "if [ $n = " + std::to_string(held) + " ]; then\n" +
                     (moment == Moment::Ends ? "( export LISTEN_PID=$BASHPID; exec qemu-nbd \"$@\" ); status=$?; " + hold +
                                                   "; exit $status\n"
                                             : hold + "\n") +
                     "fi\nexec qemu-nbd \"$@\"\n");
    }

    void OpenFifos()
    {
        ASSERT_EQ(mkfifo(host_.Path("started.fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(host_.Path("go.fifo").c_str(), 0600), 0);
        // Held open both ways by the test, neither end's open ever waits.
        started_ = open(host_.Path("started.fifo").c_str(), O_RDWR | O_CLOEXEC);
        go_ = open(host_.Path("go.fifo").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(started_, 0);
        ASSERT_GE(go_, 0);
    }

    void WriteStandIn(const std::string& script)
    {
        std::ofstream(host_.Path("qemu-nbd")) << "#!/bin/bash\n" << script;
        ASSERT_EQ(chmod(host_.Path("qemu-nbd").c_str(), 0755), 0);
    }

    void TearDown() override
    {
        // What a failed case left running goes with it.
        for (const std::string& process : tmpdir_.empty() ? std::vector<std::string>{} : RunningWith(tmpdir_))
            ::kill(std::stoi(process), SIGKILL);
        if (started_ >= 0)
            close(started_);
        if (go_ >= 0)
            close(go_);
    }

    // tessark on d.qcow2 with these words, its $TMPDIR a folder of its own,
    // which also tells the processes of the run from all others.
    HostChild Start(const std::vector<std::string>& words, const std::string& tmp = "tmp")
    {
        tmpdir_ = "TMPDIR=" + host_.Path(tmp);
        std::vector<std::string> command = {"env", tmpdir_, "TESSARK_QEMU_NBD=" + host_.Path("qemu-nbd"), TessarkPath()};
        command.insert(command.end(), words.begin(), words.end());
        HostStreams streams;
        streams.out = host_.Path("out");
        streams.err = host_.Path("err");
        streams.seconds = 60;
        return StartHostChild(command, host_.Folder(), streams);
    }

    // The process id the held stand-in tells, or "" after the deadline.
    std::string HeldStart()
    {
        pollfd started = {started_, POLLIN, 0};
        int waited = poll(&started, 1, int(std::chrono::milliseconds(Patience).count()));
        char line[32] = {};
        if (waited != 1 || read(started_, line, sizeof line - 1) <= 0)
            return "";
        std::string pid = line;
        return pid.substr(0, pid.find('\n'));
    }

    void LetGo() { ASSERT_EQ(write(go_, "go\n", 3), 3); }

    // The next run: the install, or the restore where the killed one had
    // already installed; either is done, not refused.
    void ExpectTheNextRunToWork()
    {
        ASSERT_EQ(host_.Shell("qemu-img convert -O raw d.qcow2 now.img"), 0);
        bool installed = HostCommand::Slurp(host_.Path("now.img")).substr(63 * 512, 512) == installed_;
        HostCommandResult next = host_.Run(installed ? "--yes --disk d.qcow2 -R" : "--yes --disk d.qcow2 --backup NEXT.ORI");
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_NE(next.out.find(" New boot sector successfully installed ! All done."), std::string::npos) << next.out;
        ASSERT_EQ(host_.Shell("qemu-img convert -O raw d.qcow2 next.img"), 0);
        std::string after = HostCommand::Slurp(host_.Path("next.img"));
        EXPECT_TRUE(after.substr(63 * 512, 512) == (installed ? raw_.substr(63 * 512, 512) : installed_))
            << (installed ? "the restore did not bring the old sector back" : "the install is not on the image");
    }

    HostCommand host_;
    std::string raw_, installed_, tmpdir_;
    int started_ = -1, go_ = -1;
};

class QemuNbdLifetime : public QemuNbdRun, public testing::WithParamInterface<Kill> {};

TEST_P(QemuNbdLifetime, NothingOutlivesARunEndedAsAQemuNbdStarts)
{
    const Kill& kill = GetParam();
    UseStandIn(kill.start, kill.moment);
    // The dialogue's export serves while the first question waits for its
    // key (none comes); the others start after the last question, with --yes.
    bool waits = kill.moment == Moment::DialogueWaits;
    HostChild run = Start(waits ? std::vector<std::string>{"--disk", "d.qcow2"}
                                : std::vector<std::string>{"--yes", "--disk", "d.qcow2"});
    if (waits) {
        SKIP_UNLESS_CALLS_SEEN(run.pid);
        auto deadline = Clock::now() + Patience;
        while (!WaitsForAKey(run.pid) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(WaitsForAKey(run.pid)) << "the first question never waited";
    } else {
        ASSERT_NE(HeldStart(), "") << "qemu-nbd " << kill.start << " was never held";
    }
    ASSERT_EQ(::kill(run.pid, kill.signal), 0);
    // A Ctrl-Break ends the run only at its next output: let it go on.
    if (!waits && kill.signal == SIGINT)
        LetGo();
    int exitCode = run.Wait();
    // Had the stand-in outlived tessark, it would now run qemu-nbd.
    if (!waits && kill.signal != SIGINT)
        LetGo();
    EXPECT_EQ(exitCode, kill.exitCode) << HostCommand::Slurp(host_.Path("err"));
    // A run that could end its qemu-nbd itself has waited for them: a
    // command after it finds the image free.
    if (kill.signal != SIGKILL) {
        EXPECT_EQ(RunningWith(tmpdir_), std::vector<std::string>{}) << "still running as tessark ended";
    }
    EXPECT_EQ(LeftRunning(tmpdir_), "");
    EXPECT_EQ(Names(host_.Path("tmp")), "") << "left in $TMPDIR";
    ExpectTheNextRunToWork();
}

INSTANTIATE_TEST_SUITE_P(Kills, QemuNbdLifetime, testing::ValuesIn(Kills),
                         [](const testing::TestParamInfo<Kill>& info) { return std::string(info.param.name); });

// A qemu-nbd whose client gave up before the handshake waits for another
// client for ever (here libnbd finds no export of the name it asks for):
// it is ended, and the run is refused at once with libnbd's reason.
TEST_F(QemuNbdRun, AQemuNbdThatNeverServesItsClientIsEnded)
{
    WriteStandIn("exec qemu-nbd --export-name=elsewhere \"$@\"\n");
    HostChild run = Start({"--yes", "--disk", "d.qcow2"});
    EXPECT_EQ(run.Wait(), 1);
    std::string err = HostCommand::Slurp(host_.Path("err"));
    const std::string start = "tessark: qemu-nbd cannot open d.qcow2: ";
    EXPECT_EQ(err.substr(0, start.size()), start) << err;
    EXPECT_EQ(err.find("signal"), std::string::npos) << err;
    EXPECT_EQ(LeftRunning(tmpdir_), "");
    EXPECT_EQ(Names(host_.Path("tmp")), "");
}

// A qemu-nbd can take its time to close the image when told to end: a run
// ended by SIGTERM or SIGHUP ends only after it, so that a command after
// tessark finds the image free. The stand-in, held as it starts, says when
// the signal reached it and ends when the test lets it.
// It holds in `wait`, not in `read`: bash runs a trap only when a blocking
// read is interrupted, so a SIGTERM that lands between the start of the
// `read` and its read(2) would wait for the line the test sends only after
// "ending"; `wait` returns for a trap caught at any moment. Its reader,
// started before the stand-in tells its process ID, takes that line.
TEST_F(QemuNbdRun, ARunEndedBySignalEndsAfterItsQemuNbd)
{
    OpenFifos();
    WriteStandIn("trap 'echo ending > started.fifo; wait $reader; exit 0' TERM\n"
                 "read go < go.fifo & reader=$!\n"
                 "echo $$ > started.fifo; wait $reader\n");
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        HostChild run = Start({"--yes", "--disk", "d.qcow2"});
        ASSERT_NE(HeldStart(), "");
        ASSERT_EQ(::kill(run.pid, signal), 0);
        EXPECT_EQ(HeldStart(), "ending");
        siginfo_t ended{};
        EXPECT_EQ(waitid(P_PID, id_t(run.pid), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(ended.si_pid, 0) << "tessark ended before its qemu-nbd";
        LetGo();
        EXPECT_EQ(run.Wait(), 128 + signal);
        EXPECT_EQ(RunningWith(tmpdir_), std::vector<std::string>{});
    }
}

// The abstract name of the socket qemu-nbd listens on, as /proc/net/unix
// shows it ("@" and the name), or "".
std::string ListeningName(const std::string& pid)
{
    std::string socket = Link("/proc/" + pid + "/fd/3");   // "socket:[inode]"
    if (socket.compare(0, 8, "socket:[") != 0)
        return "";
    std::string inode = socket.substr(8, socket.size() - 9);
    std::istringstream table(HostCommand::Slurp("/proc/net/unix"));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field[8];
        for (std::string& f : field)
            fields >> f;
        if (field[6] == inode)
            return field[7];
    }
    return "";
}

// While the dialogue's export serves, no other program can connect to
// the socket tessark gave its qemu-nbd, though its abstract name can be
// seen by anyone.
TEST_F(QemuNbdRun, NoOtherProgramCanConnectToTheExport)
{
    WriteStandIn("exec qemu-nbd \"$@\"\n");
    HostChild run = Start({"--disk", "d.qcow2"});
    SKIP_UNLESS_CALLS_SEEN(run.pid);
    auto deadline = Clock::now() + Patience;
    while (!WaitsForAKey(run.pid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(WaitsForAKey(run.pid)) << "the first question never waited";
    std::string qemuNbd;
    for (const std::string& process : RunningWith(tmpdir_))
        if (std::stoi(process) != run.pid)
            qemuNbd = process.substr(0, process.find(' '));
    std::string name = ListeningName(qemuNbd);
    ASSERT_EQ(name.substr(0, 1), "@") << "qemu-nbd " << qemuNbd << " listens on no abstract name";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(other, 0);
    int connected = connect(other, reinterpret_cast<sockaddr*>(&address),
                            socklen_t(offsetof(sockaddr_un, sun_path) + name.size()));
    int error = errno;
    close(other);
    EXPECT_EQ(connected, -1);
    EXPECT_EQ(error, ECONNREFUSED) << std::strerror(error);
    // The end of the keys is the PC's Ctrl-Break.
    EXPECT_EQ(run.Wait(), 255);
    EXPECT_EQ(LeftRunning(tmpdir_), "");
}

// The socket tessark hands qemu-nbd has no name in any folder: a $TMPDIR
// that is a file, where nothing can be made, stops no install.
TEST_F(QemuNbdRun, AnInstallMakesNothingInTmpdir)
{
    WriteStandIn("exec qemu-nbd \"$@\"\n");
    std::ofstream(host_.Path("tmpfile")) << "not a folder\n";
    HostChild run = Start({"--yes", "--disk", "d.qcow2"}, "tmpfile");
    EXPECT_EQ(run.Wait(), 0) << HostCommand::Slurp(host_.Path("err"));
    EXPECT_NE(HostCommand::Slurp(host_.Path("out")).find(" New boot sector successfully installed ! All done."),
              std::string::npos);
    ExpectTheNextRunToWork();
}
}  // namespace
