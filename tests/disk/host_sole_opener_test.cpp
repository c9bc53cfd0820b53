// Whether anyone but this process has a file open, as the kernel's write
// lease tells it: other processes' descriptors and mappings count, a
// duplicate of ours does not, and where no lease can be had the answer is
// that it cannot tell. The lease never stays behind to hold up the next
// program that opens the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <gtest/gtest.h>
#include "platform/host/disks/sole_opener.h"

namespace {
// Another process that has the file open with `flags`, or has it mapped
// with its descriptor closed, until the object ends.
class OtherProcess {
public:
    OtherProcess(const std::string& path, int flags, bool mappedOnly)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(path.c_str(), flags);
            if (fd < 0 || (mappedOnly && (mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED || close(fd) != 0)))
                _exit(1);
            char done = 1;
            if (write(ready[1], &done, 1) == 1)
                pause();
            _exit(0);
        }
        close(ready[1]);
        char done = 0;
        ready_ = pid_ > 0 && read(ready[0], &done, 1) == 1;
        close(ready[0]);
    }
    ~OtherProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

class SoleOpener : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessark-sole-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/disk.img";
        std::ofstream(file_) << std::string(4096, 'x');
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_, file_;
};

enum class Ours { Alone, Duplicated, OpenTwice };
constexpr int Nobody = -1;
struct OpenersCase {
    const char* name;
    int flags;          // of the descriptor asked about
    Ours ours;
    int theirs;         // another process's open, or Nobody
    bool mappedOnly;    // that process keeps only a mapping of the file
    Openers expected;
};

TEST_F(SoleOpener, CountsEveryOpenFileButTheOneAskedAbout)
{
    for (const OpenersCase& c : std::vector<OpenersCase>{
             {"ours alone, read-only", O_RDONLY, Ours::Alone, Nobody, false, Openers::OnlyUs},
             {"ours alone, for writing", O_RDWR, Ours::Alone, Nobody, false, Openers::OnlyUs},
             {"ours and a duplicate of it", O_RDONLY, Ours::Duplicated, Nobody, false, Openers::OnlyUs},
             {"ours and a second open file of ours", O_RDWR, Ours::OpenTwice, Nobody, false, Openers::Others},
             {"another process has it open to read", O_RDONLY, Ours::Alone, O_RDONLY, false, Openers::Others},
             {"another process has it open to write", O_RDWR, Ours::Alone, O_WRONLY, false, Openers::Others},
             {"another process has it mapped, its descriptor closed", O_RDONLY, Ours::Alone, O_RDONLY, true,
              Openers::Others},
         }) {
        SCOPED_TRACE(c.name);
        int fd = open(file_.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int extra = c.ours == Ours::Duplicated ? dup(fd) : c.ours == Ours::OpenTwice ? open(file_.c_str(), O_RDONLY) : -2;
        EXPECT_NE(extra, -1);
        std::optional<OtherProcess> other;
        if (c.theirs != Nobody) {
            other.emplace(file_, c.theirs, c.mappedOnly);
            ASSERT_TRUE(other->Ready());
        }
        EXPECT_EQ(OpenersOf(fd), c.expected);
        if (extra >= 0)
            close(extra);
        close(fd);
    }
}
// Exit status 0 of a forked process running `run`, which returns its success.
bool InAnotherProcess(const std::function<bool()>& run)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(run() ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SoleOpener, CannotTellWhereNoLeaseCanBeHad)
{
    int device = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    EXPECT_EQ(OpenersOf(device), Openers::CannotTell) << "a character device";
    close(device);
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to ask as another user about root's file";
    // Without CAP_LEASE only the file's owner may take a lease.
    ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
    EXPECT_TRUE(InAnotherProcess([this] {
        int fd = open(file_.c_str(), O_RDWR | O_CLOEXEC);
        return fd >= 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 &&
               OpenersOf(fd) == Openers::CannotTell;
    })) << "asked by nobody about root's file";
}

// A lease left standing would make the next program's open wait; one that
// opens without waiting is refused while it stands.
TEST_F(SoleOpener, LeavesNoLeaseAndSigioAsItWas)
{
    struct sigaction own = {}, after;
    own.sa_handler = [](int) {};
    sigemptyset(&own.sa_mask);
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGIO, &own, &before), 0);
    int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OpenersOf(fd), Openers::OnlyUs);
    EXPECT_EQ(fcntl(fd, F_GETLEASE), F_UNLCK);
    EXPECT_TRUE(InAnotherProcess([this] { return open(file_.c_str(), O_RDONLY | O_NONBLOCK) >= 0; }))
        << "another program's open is held up";
    ASSERT_EQ(sigaction(SIGIO, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, own.sa_handler);
    close(fd);
}
}  // namespace
