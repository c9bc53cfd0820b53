// qemu-img check as QEMU's tools run it: its counts as JSON on standard
// output, what it found one line each on standard error, and an exit
// status that sums it up: 0 nothing, 1 a check that could not finish,
// 2 errors in the tables, 3 only leaked clusters (space lost, no data),
// 63 a format without a check (a dynamic VHD).
#include "platform/host/disks/qemu_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/host/disks/qemu_export.h"
#include "platform/host/images/image_file.h"

extern char** environ;

namespace {
constexpr int CheckUnfinished = 1, CheckErrors = 2, CheckLeaksOnly = 3, CheckUnsupported = 63;

// Measured with QEMU 7.2: qcow2's and VHDX's checks repair with -r; VDI's
// and VMDK's answer -r with "This image format does not support checks".
bool Repairable(const std::string& format) { return format == "qcow2" || format == "vhdx"; }

struct Ran {
    std::string out, err;
    int status = 0;
};

// Drains both pipes together, so that a check with many findings cannot
// stall on a full pipe.
void ReadBoth(int out, int err, Ran& ran)
{
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&ran.out, &ran.err};
    char buffer[4096];
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buffer, size_t(got));
            }
        }
    }
}

// qemu-img as TESSARK_QEMU_IMG names it (tests name one that is missing),
// else the one on PATH, started with its output on two pipes. 0, or the
// error that kept it from starting.
int SpawnQemuImg(const std::vector<std::string>& args, QemuCheck& check)
{
    const char* named = std::getenv("TESSARK_QEMU_IMG");
    std::string program = named && *named ? named : "qemu-img";
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return errno;
    if (pipe2(err, O_CLOEXEC) != 0) {
        int error = errno;
        close(out[0]), close(out[1]);
        return error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Ended with tessark by the ending signals, as its qemu-nbd is.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int error = named && *named ? posix_spawn(&check.child, program.c_str(), &actions, nullptr, argv.data(), environ)
                                : posix_spawnp(&check.child, program.c_str(), &actions, nullptr, argv.data(), environ);
    if (!error)
        (void)RememberQemuHelper(check.child);   // a full list: it is only waited for
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]), close(err[1]);
    if (error) {
        close(out[0]), close(err[0]);
        return error;
    }
    check.out = out[0], check.err = err[0];
    return 0;
}

// Its output to the end, then its exit status. 0, or the error of the wait.
int AwaitQemuImg(QemuCheck& check, Ran& ran)
{
    ReadBoth(check.out, check.err, ran);
    close(check.out), close(check.err);
    check.out = check.err = -1;
    siginfo_t info;
    while (waitid(P_PID, id_t(check.child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    pid_t reaped;
    while ((reaped = waitpid(check.child, &ran.status, 0)) < 0 && errno == EINTR) {
    }
    int error = reaped < 0 ? errno : 0;
    ForgetQemuHelper(check.child);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return error;
}

// A count in qemu-img's JSON, 0 where it leaves the field out.
unsigned long long Count(const std::string& json, const char* field)
{
    size_t at = json.find("\"" + std::string(field) + "\":");
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + std::strlen(field) + 3, nullptr, 10);
}

// QEMU's own lines on what is wrong, up to three different ones (a map
// that sends every block to one says so for each); its lines on leaked
// clusters are no part of the refusal.
std::string QemuLines(const std::string& err)
{
    std::string lines, shown[3];
    int count = 0, different = 0;
    for (size_t start = 0; start < err.size();) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.compare(0, 6, "Leaked") == 0)
            continue;
        ++count;
        bool again = false;
        for (int i = 0; i < different; ++i)
            again = again || shown[i] == line;
        if (!again && different < 3) {
            shown[different++] = line;
            lines += (lines.empty() ? "" : "; ") + line;
        }
    }
    if (count > different)
        lines += "; " + std::to_string(count) + " lines in all";
    return lines;
}

std::string Help(const std::string& path, const std::string& format)
{
    if (Repairable(format))
        return "Repair its tables with\n"
               "  qemu-img check -r all -f " + format + " " + path + "\n"
               "(copy the image first: a repair can lose what it cannot place) and run tessark again";
    size_t stem = ImageStem(path).size();
    std::string copy = path.substr(0, stem) + "-sound" + path.substr(stem);
    return "Copy the disk as QEMU reads it into an image with sound tables with\n"
           "  qemu-img convert -f " + format + " -O " + format + " " + path + " " + copy + "\n"
           "and give --disk " + copy;
}
}  // namespace

QemuCheck StartQemuCheck(const std::string& path, const ImageFormat& format)
{
    // QEMU takes "name:" before the first slash for a protocol.
    std::string file = path[0] == '/' ? path : "./" + path;
    QemuCheck check;
    check.error = SpawnQemuImg({"check", "--output=json", "-f", format.qemuFormat, file}, check);
    return check;
}

QemuCheckResult FinishQemuCheck(QemuCheck& check, const std::string& path, const ImageFormat& format,
                                std::string& problem)
{
    Ran ran;
    if (int error = check.error ? check.error : AwaitQemuImg(check, ran)) {
        problem = (error == ENOENT ? std::string("qemu-img is not installed (Debian's package qemu-utils)")
                                   : std::string("cannot run qemu-img: ") + std::strerror(error)) +
                  ": " + path + " is used without QEMU's check of its tables";
        return QemuCheckResult::Unchecked;
    }
    unsigned long long errors = Count(ran.out, "corruptions"), unfinished = Count(ran.out, "check-errors");
    bool exited = WIFEXITED(ran.status);
    int status = exited ? WEXITSTATUS(ran.status) : -1;
    if ((status == 0 || status == CheckLeaksOnly || status == CheckUnsupported) && !errors && !unfinished)
        return QemuCheckResult::Sound;
    std::string lines = QemuLines(ran.err);
    if (status == CheckErrors || errors) {
        problem = path + " is " + format.formatName + " whose tables QEMU's own check finds in error: " +
                  std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                  (lines.empty() ? "" : " (qemu-img check: " + lines + ")") + ".\n"
                  "A sector written through QEMU could land in other sectors of the disk as well, "
                  "so tessark writes nothing to it.\n" + Help(path, format.qemuFormat);
    } else if (status == CheckUnfinished) {
        problem = path + " is " + format.formatName + " whose tables QEMU's own check could not go through" +
                  (lines.empty() ? "" : " (qemu-img check: " + lines + ")") +
                  ", and tessark writes only to an image that check finds sound.\n" + Help(path, format.qemuFormat);
    } else {
        problem = "QEMU's own check of " + path + " did not finish: " +
                  (!exited ? "qemu-img was ended by signal " + std::to_string(WTERMSIG(ran.status))
                           : "qemu-img exited with status " + std::to_string(status)) +
                  (lines.empty() ? "" : " (" + lines + ")");
    }
    return QemuCheckResult::Damaged;
}

QemuCheckResult CheckWithQemu(const std::string& path, const ImageFormat& format, std::string& problem)
{
    QemuCheck check = StartQemuCheck(path, format);
    return FinishQemuCheck(check, path, format, problem);
}
