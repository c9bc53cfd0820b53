// qemu-nbd started by tessark itself with socket activation: a listening
// socket with an abstract name, which never reaches the file system,
// connected to before the fork and then shut, so that the one connection
// qemu-nbd takes is ours and no other can be made. libnbd speaks NBD over
// the connection. No qemu-nbd outlives tessark: the kernel ends it when
// tessark ends, and the ending signals end it first.
#include "platform/host/disks/qemu_export.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libnbd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

extern char** environ;

namespace {
// The few libnbd calls used, from libnbd.so.0 when it loads.
struct Libnbd {
    decltype(&nbd_create) create;
    decltype(&nbd_close) close;
    decltype(&nbd_connect_socket) connectSocket;
    decltype(&nbd_get_size) getSize;
    decltype(&nbd_pread) pread;
    decltype(&nbd_pwrite) pwrite;
    decltype(&nbd_flush) flush;
    decltype(&nbd_shutdown) shutdown;
    decltype(&nbd_get_error) getError;
};

// Null when the library or one of its calls is missing; tried once.
// TESSARK_LIBNBD may name another library file (tests name none that exists).
const Libnbd* Nbd()
{
    static bool tried = false;
    static Libnbd calls;
    static bool loaded = false;
    if (tried)
        return loaded ? &calls : nullptr;
    tried = true;
    const char* name = std::getenv("TESSARK_LIBNBD");
    void* library = dlopen(name && *name ? name : "libnbd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto find = [&](auto& call, const char* symbol) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, symbol));
        return call != nullptr;
    };
    loaded = find(calls.create, "nbd_create") && find(calls.close, "nbd_close") &&
             find(calls.connectSocket, "nbd_connect_socket") && find(calls.getSize, "nbd_get_size") &&
             find(calls.pread, "nbd_pread") && find(calls.pwrite, "nbd_pwrite") && find(calls.flush, "nbd_flush") &&
             find(calls.shutdown, "nbd_shutdown") && find(calls.getError, "nbd_get_error");
    return loaded ? &calls : nullptr;
}

// qemu-nbd as TESSARK_QEMU_NBD names it, else the first on PATH; empty when none.
std::string QemuNbdProgram()
{
    const char* named = std::getenv("TESSARK_QEMU_NBD");
    if (named && *named)
        return access(named, X_OK) == 0 ? named : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/qemu-nbd";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string LibnbdError(const Libnbd& nbd)
{
    const char* message = nbd.getError();
    return message && *message ? message : "libnbd gave no reason";
}
}  // namespace

namespace {
// The qemu-nbd still running, for the handler of an ending signal. Changed
// only with every signal blocked, so the handler never sees half a change
// nor the process ID of a child already reaped.
volatile pid_t Running[64];

bool Remember(pid_t child)
{
    for (volatile pid_t& slot : Running)
        if (slot <= 0) {
            slot = child;
            return true;
        }
    return false;
}

void Forget(pid_t child)
{
    for (volatile pid_t& slot : Running)
        if (slot == child)
            slot = 0;
}
}  // namespace

bool RememberQemuHelper(pid_t child) { return Remember(child); }

void ForgetQemuHelper(pid_t child) { Forget(child); }

void EndQemuExportsNow()
{
    for (volatile pid_t& slot : Running)
        if (slot > 0)
            kill(slot, SIGTERM);
    for (volatile pid_t& slot : Running)
        if (slot > 0) {
            while (waitpid(slot, nullptr, 0) < 0 && errno == EINTR) {
            }
            slot = 0;
        }
}

struct QemuExport {
    nbd_handle* handle = nullptr;
    pid_t child = -1;
    int errors = -1;         // qemu-nbd's standard error, read at its end
    int connected = -1;      // our end of its socket, until the handshake
    std::string path;
    std::string image;       // the argument that named the image to QEMU
    bool writable = false;
    uint64_t bytes = 0;
};

namespace {
// What qemu-nbd wrote to its standard error, up to its first three lines,
// joined; it has exited, so the pipe ends.
std::string QemuReason(QemuExport& disk)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; disk.errors >= 0 && (got = read(disk.errors, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, size_t(got));
    }
    std::string reason;
    size_t start = 0;
    for (int lines = 0; lines < 3 && start < text.size(); ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            reason += (reason.empty() ? "" : "; ") + text.substr(start, end - start);
        start = end + 1;
    }
    return reason;
}

// Waits for qemu-nbd; true when it exited with status 0, else `reason`
// holds what it said, or how it ended when it said nothing (an end by the
// SIGTERM tessark sent, `ended`, is not worth saying).
bool WaitForQemuNbd(QemuExport& disk, std::string& reason, bool ended = false)
{
    // Its end is awaited with signals free; it is reaped with them held,
    // together with its removal from the list the signals' handler ends.
    siginfo_t info;
    while (waitid(P_PID, id_t(disk.child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    pid_t reaped;
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    while ((reaped = waitpid(disk.child, &status, 0)) < 0 && errno == EINTR) {
    }
    Forget(disk.child);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        status = 0;
    reason = QemuReason(disk);
    if (disk.errors >= 0)
        close(disk.errors);
    disk.errors = -1;
    disk.child = -1;
    bool clean = reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean && reason.empty())
        reason = reaped < 0 ? std::string("cannot wait for qemu-nbd: ") + std::strerror(errno)
                 : WIFSIGNALED(status) ? "qemu-nbd was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "qemu-nbd exited with status " + std::to_string(WEXITSTATUS(status));
    return clean;
}

// A listening socket with a name the kernel picks in the abstract
// namespace, holding our connection, made before anyone accepts, as the
// only one: with a backlog of 0 a second connection finds the queue full,
// so ours fails at once when another program's came first, and after ours
// the socket is shut for reading, which refuses every later one. False
// with the problem.
bool ListeningPair(int& listening, int& connected, std::string& problem)
{
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socklen_t length = sizeof address.sun_family;   // no name: the kernel picks one
        bool made = listening >= 0 && connected >= 0 &&
                    bind(listening, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                    (length = sizeof address, getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) == 0) &&
                    listen(listening, 0) == 0;
        bool ours = made && connect(connected, reinterpret_cast<sockaddr*>(&address), length) == 0;
        if (ours && shutdown(listening, SHUT_RD) == 0 && fcntl(connected, F_SETFL, 0) == 0)
            return true;
        error = errno;
        if (listening >= 0)
            close(listening);
        if (connected >= 0)
            close(connected);
        if (!made || error != EAGAIN)
            break;
    }
    problem = std::string("cannot make a socket for qemu-nbd: ") +
              (error == EAGAIN ? "another program connected to it first" : std::strerror(error));
    return false;
}

// The decimal digits of n into text, for the child, which may call only
// what is safe after a fork.
void Digits(long n, char* text)
{
    char reversed[24];
    int count = 0;
    do
        reversed[count++] = char('0' + n % 10);
    while ((n /= 10) > 0);
    while (count)
        *text++ = reversed[--count];
    *text = '\0';
}
}  // namespace

namespace {
// qemu-nbd's command line and environment, made before the fork: the child
// may call only what is safe after one. Not copied: argv points into it.
struct QemuNbdCommand {
    QemuNbdCommand() = default;
    QemuNbdCommand(const QemuNbdCommand&) = delete;
    QemuNbdCommand& operator=(const QemuNbdCommand&) = delete;
    std::string program, image;       // image: the argument that names the image to QEMU
    std::string formatOption;
    std::vector<const char*> argv;
    std::vector<char*> envp;
    char listenPid[40] = "LISTEN_PID=";   // the child writes its own process id in
    char listenFds[13] = "LISTEN_FDS=1";
};

// The image as QEMU must be given it. QEMU takes "name:" before the first
// slash for a protocol, and a leading "-" for an option: a relative path is
// named from ".". One that only looks opens it without QEMU's lock on the
// image itself (this qemu-nbd has no --force-share), in options whose
// commas are doubled in a name.
std::string ImageArgument(const std::string& path, const std::string& format, QemuAccess access)
{
    std::string file = path[0] == '/' ? path : "./" + path;
    if (access != QemuAccess::Look)
        return file;
    std::string escaped;
    for (char c : file)
        escaped += c == ',' ? std::string(",,") : std::string(1, c);
    return "driver=" + format + ",file.driver=file,file.locking=off,file.filename=" + escaped;
}

// qemu-nbd's arguments: always the format (a guessed raw refuses writes to
// block 0), read-only unless it is for the write; and its environment,
// tessark's without any LISTEN_ variable a socket-activated tessark
// inherited, and the two of its own socket.
void QemuNbdArguments(QemuNbdCommand& command, const std::string& path, const std::string& format,
                      QemuAccess access)
{
    command.image = ImageArgument(path, format, access);
    command.formatOption = "--format=" + format;
    command.argv = {command.program.c_str()};
    if (access == QemuAccess::Look)
        command.argv.insert(command.argv.end(), {"--read-only", "--image-opts"});
    else
        command.argv.push_back(command.formatOption.c_str());
    if (access == QemuAccess::Read)
        command.argv.push_back("--read-only");
    command.argv.insert(command.argv.end(), {"--cache=writeback", command.image.c_str(), nullptr});
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LISTEN_", 7) != 0)
            command.envp.push_back(*variable);
    command.envp.insert(command.envp.end(), {command.listenPid, command.listenFds, nullptr});
}

// The child, from the fork to the exec, with every signal blocked as the
// fork left it; `before` is the mask to go back to.
[[noreturn]] void BecomeQemuNbd(QemuNbdCommand& command, int listening, int errors, int devNull, pid_t parent,
                                const sigset_t& before)
{
    // tessark's handlers are not the child's, before the exec either.
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction now;
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
            signal(number, SIG_DFL);
    }
    // Ended with tessark, whatever ends it, SIGKILL too; the signal comes
    // when the thread that forked ends, and tessark has only the one. A
    // tessark that ended before this is seen in the new parent.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
        _exit(127);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // Its own process group: a Ctrl-C at the terminal is a key for the
    // dialogue, not the end of the export.
    setpgid(0, 0);
    Digits(long(getpid()), command.listenPid + 11);
    // Nothing of tessark's own: not its keys, not its screen.
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
    }
    dup2(errors, 2);
    // The socket as the first one handed over; dup2 clears close-on-exec.
    if (listening != 3)
        dup2(listening, 3);
    else
        fcntl(3, F_SETFD, 0);
    signal(SIGPIPE, SIG_DFL);
    execve(command.program.c_str(), const_cast<char* const*>(command.argv.data()), command.envp.data());
    const char failed[] = "cannot run qemu-nbd\n";
    ssize_t ignored = write(2, failed, sizeof failed - 1);
    (void)ignored;
    _exit(127);
}

// Forks the child that becomes qemu-nbd on the listening socket, its
// standard error the pipe's end `errors`, and puts it in the list the
// ending signals' handler ends: from the fork to its place there, no
// signal's handler runs, in tessark or in the child. The child's process
// ID, or -1 with the problem (then no child is left).
pid_t ForkQemuNbd(QemuNbdCommand& command, int listening, int errors, std::string& problem)
{
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0)
        BecomeQemuNbd(command, listening, errors, devNull, parent, before);
    int forkError = errno;
    bool remembered = child > 0 && Remember(child);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (devNull >= 0)
        close(devNull);
    if (remembered)
        return child;
    problem = std::string("cannot start qemu-nbd: ") +
              (child < 0 ? std::strerror(forkError) : "tessark runs " + std::to_string(std::size(Running)) + " already");
    if (child > 0) {
        kill(child, SIGTERM);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return -1;
}

// The NBD handshake over our end of the socket, and the disk's size. libnbd
// owns the connection from here on, and closes it with the handle.
bool ConnectToQemuNbd(const Libnbd& nbd, QemuExport& disk, int connected)
{
    disk.handle = nbd.create();
    if (!disk.handle) {
        close(connected);
        return false;
    }
    int64_t size = -1;
    if (nbd.connectSocket(disk.handle, connected) != 0 || (size = nbd.getSize(disk.handle)) < 0)
        return false;
    disk.bytes = uint64_t(size);
    return true;
}

// An export that did not come up: its qemu-nbd ended and awaited, and the
// problem in tessark's words with QEMU's reason, else libnbd's.
std::string WhyNoExport(const Libnbd& nbd, QemuExport& disk, const std::string& image)
{
    std::string libnbd = LibnbdError(nbd), reason;
    if (disk.handle)
        nbd.close(disk.handle);
    disk.handle = nullptr;
    // A qemu-nbd that cannot open the image has ended by now; one whose
    // client gave up before the handshake would wait for another for ever.
    kill(disk.child, SIGTERM);
    if (WaitForQemuNbd(disk, reason, true) || reason.empty())
        reason = libnbd;
    bool locked = reason.find(" lock") != std::string::npos;
    // QEMU names the image by the argument it was given, which says less
    // than the path the refusal starts with.
    std::string named = "qemu-nbd: Failed to blk_new_open '" + image + "': ";
    if (!locked && reason.compare(0, named.size(), named) == 0)
        reason.erase(0, named.size());
    return locked ? disk.path + " is in use by QEMU or another program, which holds its lock: " + reason
                  : "qemu-nbd cannot open " + disk.path + ": " + reason;
}
}  // namespace

bool QemuExportsAvailable(const std::string& path, std::string& missing)
{
    if (!Nbd()) {
        missing = "libnbd is not installed (Debian's package libnbd0): with it, tessark works on " + path +
                  " in place, through qemu-nbd";
        return false;
    }
    if (QemuNbdProgram().empty()) {
        // One TESSARK_QEMU_NBD names is the only one tried.
        const char* named = std::getenv("TESSARK_QEMU_NBD");
        int tried = named && *named && access(named, X_OK) != 0 ? errno : 0;
        missing = tried ? std::string("qemu-nbd was looked for at ") + named + " (TESSARK_QEMU_NBD) and " +
                              (tried == ENOENT ? "not found there" : std::string("cannot be run: ") + std::strerror(tried)) +
                              ": with it, tessark works on " + path + " in place"
                        : "qemu-nbd is not installed (Debian's package qemu-utils): with it, tessark works on " + path +
                              " in place";
        return false;
    }
    return true;
}

QemuExport* LaunchQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                             std::string& problem)
{
    QemuNbdCommand command;
    command.program = QemuNbdProgram();
    if (command.program.empty()) {
        QemuExportsAvailable(path, problem);
        return nullptr;
    }
    QemuNbdArguments(command, path, format, access);
    int listening, connected, errors[2];
    if (!ListeningPair(listening, connected, problem))
        return nullptr;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        problem = std::string("cannot start qemu-nbd: ") + std::strerror(errno);
        close(listening);
        close(connected);
        return nullptr;
    }
    pid_t child = ForkQemuNbd(command, listening, errors[1], problem);
    close(listening);
    close(errors[1]);
    if (child < 0) {
        close(connected);
        close(errors[0]);
        return nullptr;
    }
    QemuExport* disk = new QemuExport;
    disk->child = child;
    disk->errors = errors[0];
    disk->connected = connected;
    disk->path = path;
    disk->image = command.image;
    disk->writable = access == QemuAccess::Write;
    return disk;
}

bool ConnectQemuExport(QemuExport*& disk, std::string& problem)
{
    // Loaded while qemu-nbd starts: neither waits for the other.
    const Libnbd* nbd = Nbd();
    int connected = disk->connected;
    disk->connected = -1;
    if (nbd && ConnectToQemuNbd(*nbd, *disk, connected))
        return true;
    if (nbd) {
        problem = WhyNoExport(*nbd, *disk, disk->image);
    } else {
        // Read-only, and perhaps still starting, when it would miss a
        // SIGTERM: nothing of the image to close.
        close(connected);
        kill(disk->child, disk->writable ? SIGTERM : SIGKILL);
        std::string ignored;
        WaitForQemuNbd(*disk, ignored, true);
        QemuExportsAvailable(disk->path, problem);
    }
    delete disk;
    disk = nullptr;
    return false;
}

// Socket activation is built here rather than left to libnbd's
// nbd_connect_systemd_socket_activation: libnbd 1.14 (Debian 12's) forks
// qemu-nbd itself and keeps its process ID to itself; no call returns it
// (nbd_get_subprocess_pid came with 1.22) and nbd_kill_subprocess only
// signals it. tessark needs the ID: the holder check must tell its own
// qemu-nbd, which has the image open, from other programs that do, and
// finds the files it opened in /proc; the ending signals' handler ends and
// awaits it; and the child must be started as a child of tessark's is
// (PR_SET_PDEATHSIG, signals reset, its own process group).
QemuExport* StartQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                            std::string& problem)
{
    QemuExport* disk = LaunchQemuExport(path, format, access, problem);
    if (disk && !ConnectQemuExport(disk, problem))
        return nullptr;
    return disk;
}

uint64_t QemuExportBytes(const QemuExport& disk) { return disk.bytes; }

bool QemuExportRead(QemuExport& disk, uint64_t offset, void* bytes, size_t count, std::string& error)
{
    if (disk.handle && offset + count <= disk.bytes && Nbd()->pread(disk.handle, bytes, count, offset, 0) == 0)
        return true;
    error = !disk.handle ? "qemu-nbd is gone" : offset + count > disk.bytes ? "past the end of the disk" : LibnbdError(*Nbd());
    return false;
}

SectorWriteResult QemuExportWriteSector(QemuExport& disk, uint64_t offset, const uint8_t* sector, std::string& error)
{
    const Libnbd* nbd = Nbd();
    if (!disk.handle || nbd->pwrite(disk.handle, sector, 512, offset, 0) != 0) {
        error = disk.handle ? LibnbdError(*nbd) : "qemu-nbd is gone";
        return SectorWriteResult::WriteFailed;
    }
    if (nbd->flush(disk.handle, 0) != 0) {
        error = LibnbdError(*nbd);
        return SectorWriteResult::FlushFailed;
    }
    // Read back on the same connection, so that no other qemu-nbd has to
    // open the image for it.
    uint8_t held[512];
    if (nbd->pread(disk.handle, held, sizeof held, offset, 0) != 0) {
        error = LibnbdError(*nbd);
        return SectorWriteResult::ReadBackFailed;
    }
    if (std::memcmp(held, sector, sizeof held) != 0) {
        error = "it does not hold the sector written";
        return SectorWriteResult::ReadBackFailed;
    }
    return SectorWriteResult::Done;
}

// The files of a disk in QEMU's format are the ones its qemu-nbd opened.
std::vector<QemuFile> QemuExportFiles(const QemuExport& disk)
{
    std::vector<QemuFile> files;
    if (disk.child <= 0)
        return files;
    std::string folder = "/proc/" + std::to_string(disk.child) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors)
        return files;
    while (struct dirent* entry = readdir(descriptors)) {
        std::string link = folder + "/" + entry->d_name;
        QemuFile file;
        char name[4096];
        ssize_t length = readlink(link.c_str(), name, sizeof name - 1);
        // 0 to 2 are its standard streams, 3 its socket.
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) <= 3 || length <= 0 ||
            stat(link.c_str(), &file.status) != 0 ||
            !S_ISREG(file.status.st_mode))
            continue;
        file.name.assign(name, size_t(length));
        files.push_back(file);
    }
    closedir(descriptors);
    return files;
}

bool QemuExportHoldsFile(const QemuExport& disk, const struct stat& file)
{
    for (const QemuFile& held : QemuExportFiles(disk))
        if (held.status.st_dev == file.st_dev && held.status.st_ino == file.st_ino)
            return true;
    return false;
}

bool FinishQemuExport(QemuExport*& disk, std::string& problem)
{
    if (!disk)
        return true;
    const Libnbd* nbd = Nbd();
    std::string said;
    if (disk->handle) {
        if (nbd->shutdown(disk->handle, 0) != 0)
            said = LibnbdError(*nbd);
        nbd->close(disk->handle);
        disk->handle = nullptr;
    }
    std::string reason;
    bool clean = WaitForQemuNbd(*disk, reason);
    if (!clean)
        problem = "qemu-nbd did not close " + disk->path + " cleanly: " + reason;
    else if (!said.empty())
        problem = "the end of the connection to qemu-nbd failed: " + said;
    delete disk;
    disk = nullptr;
    return clean && said.empty();
}
