// qemu-nbd started by tessark itself with socket activation: a listening
// socket in a fresh private folder, connected to before the fork, so that
// the one connection qemu-nbd takes is ours; the socket's name is gone
// again before qemu-nbd runs. libnbd speaks NBD over the connection.
#include "platform/host/disks/qemu_export.h"

#ifdef TESSARK_WITH_LIBNBD
#include <dlfcn.h>
#include <fcntl.h>
#include <libnbd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

struct QemuExport {
    nbd_handle* handle = nullptr;
    pid_t child = -1;
    int errors = -1;         // qemu-nbd's standard error, read at its end
    std::string path;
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
// holds what it said, or how it ended when it said nothing.
bool WaitForQemuNbd(QemuExport& disk, std::string& reason)
{
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(disk.child, &status, 0)) < 0 && errno == EINTR) {
    }
    reason = QemuReason(disk);
    if (disk.errors >= 0)
        close(disk.errors);
    disk.errors = -1;
    disk.child = -1;
    bool clean = ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean && reason.empty())
        reason = ended < 0 ? std::string("cannot wait for qemu-nbd: ") + std::strerror(errno)
                 : WIFSIGNALED(status) ? "qemu-nbd was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "qemu-nbd exited with status " + std::to_string(WEXITSTATUS(status));
    return clean;
}

// A listening socket whose name is already gone, and a connection to it
// made before anyone accepts; false with the problem.
bool ListeningPair(int& listening, int& connected, std::string& problem)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessark-nbd-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    char* made = mkdtemp(name.data());   // mode 0700
    if (!made) {
        problem = std::string("cannot make a folder for qemu-nbd's socket: ") + std::strerror(errno);
        return false;
    }
    std::string socketPath = std::string(made) + "/nbd.socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool fits = socketPath.size() < sizeof address.sun_path;
    if (fits)
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fits && listening >= 0 && connected >= 0 &&
              bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(listening, 1) == 0 &&
              connect(connected, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int saved = errno;
    unlink(socketPath.c_str());
    rmdir(made);
    if (ok)
        return true;
    problem = std::string("cannot make a socket for qemu-nbd: ") + (fits ? std::strerror(saved) : "its name is too long");
    if (listening >= 0)
        close(listening);
    if (connected >= 0)
        close(connected);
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

QemuExport* StartQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                            std::string& problem)
{
    const Libnbd* nbd = Nbd();
    std::string program = QemuNbdProgram();
    if (!nbd || program.empty()) {
        QemuExportsAvailable(path, problem);
        return nullptr;
    }
    int listening, connected, errors[2];
    if (!ListeningPair(listening, connected, problem))
        return nullptr;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        problem = std::string("cannot start qemu-nbd: ") + std::strerror(errno);
        close(listening);
        close(connected);
        return nullptr;
    }
    // Everything the child needs is made before the fork. QEMU takes
    // "name:" before the first slash for a protocol, and a leading "-"
    // for an option: a relative path is named from ".".
    std::string file = path[0] == '/' ? path : "./" + path;
    std::string formatOption = "--format=" + format, lookOptions;
    std::vector<const char*> argv = {program.c_str()};
    if (access == QemuAccess::Look) {
        // Without QEMU's lock on the image itself (this qemu-nbd has no
        // --force-share): the options' commas are doubled in a name.
        std::string escaped;
        for (char c : file)
            escaped += c == ',' ? std::string(",,") : std::string(1, c);
        lookOptions = "driver=" + format + ",file.driver=file,file.locking=off,file.filename=" + escaped;
        argv.insert(argv.end(), {"--read-only", "--image-opts"});
    } else {
        argv.push_back(formatOption.c_str());
        if (access == QemuAccess::Read)
            argv.push_back("--read-only");
    }
    argv.push_back("--cache=writeback");
    argv.push_back(access == QemuAccess::Look ? lookOptions.c_str() : file.c_str());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LISTEN_", 7) != 0)
            envp.push_back(*variable);
    char listenPid[40] = "LISTEN_PID=";
    char listenFds[] = "LISTEN_FDS=1";
    envp.push_back(listenPid);
    envp.push_back(listenFds);
    envp.push_back(nullptr);
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);

    pid_t child = fork();
    if (child == 0) {
        // Its own process group: a Ctrl-C at the terminal is a key for the
        // dialogue, not the end of the export.
        setpgid(0, 0);
        Digits(long(getpid()), listenPid + 11);
        // Nothing of tessark's own: not its keys, not its screen.
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
        }
        dup2(errors[1], 2);
        // The socket as the first one handed over; dup2 clears close-on-exec.
        if (listening != 3)
            dup2(listening, 3);
        else
            fcntl(3, F_SETFD, 0);
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), const_cast<char* const*>(argv.data()), envp.data());
        const char failed[] = "cannot run qemu-nbd\n";
        ssize_t ignored = write(2, failed, sizeof failed - 1);
        (void)ignored;
        _exit(127);
    }
    int forkError = errno;
    close(listening);
    close(errors[1]);
    if (devNull >= 0)
        close(devNull);
    if (child < 0) {
        problem = std::string("cannot start qemu-nbd: ") + std::strerror(forkError);
        close(connected);
        close(errors[0]);
        return nullptr;
    }
    QemuExport* disk = new QemuExport;
    disk->child = child;
    disk->errors = errors[0];
    disk->path = path;
    disk->handle = nbd->create();
    int64_t size = -1;
    // libnbd owns the connection from here on, and closes it with the handle.
    bool up = disk->handle && nbd->connectSocket(disk->handle, connected) == 0 &&
              (size = nbd->getSize(disk->handle)) >= 0;
    if (!disk->handle)
        close(connected);
    if (up) {
        disk->bytes = uint64_t(size);
        return disk;
    }
    std::string libnbd = LibnbdError(*nbd), reason;
    if (disk->handle)
        nbd->close(disk->handle);
    disk->handle = nullptr;
    if (WaitForQemuNbd(*disk, reason) || reason.empty())
        reason = libnbd;
    bool locked = reason.find(" lock") != std::string::npos;
    // QEMU names the image by the argument it was given, which says less
    // than the path the refusal starts with.
    std::string named = "qemu-nbd: Failed to blk_new_open '" + std::string(argv[argv.size() - 2]) + "': ";
    if (!locked && reason.compare(0, named.size(), named) == 0)
        reason.erase(0, named.size());
    problem = locked ? path + " is in use by QEMU or another program, which holds its lock: " + reason
                     : "qemu-nbd cannot open " + path + ": " + reason;
    delete disk;
    return nullptr;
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

#else   // built without libnbd: images in QEMU's formats are refused.

bool QemuExportsAvailable(const std::string&, std::string& missing)
{
    missing.clear();
    return false;
}
QemuExport* StartQemuExport(const std::string&, const std::string&, QemuAccess, std::string& problem)
{
    problem = "this tessark was built without QEMU's formats";
    return nullptr;
}
uint64_t QemuExportBytes(const QemuExport&) { return 0; }
bool QemuExportRead(QemuExport&, uint64_t, void*, size_t, std::string& error)
{
    error = "no QEMU formats";
    return false;
}
SectorWriteResult QemuExportWriteSector(QemuExport&, uint64_t, const uint8_t*, std::string& error)
{
    error = "no QEMU formats";
    return SectorWriteResult::WriteFailed;
}
std::vector<QemuFile> QemuExportFiles(const QemuExport&) { return {}; }
bool QemuExportHoldsFile(const QemuExport&, const struct stat&) { return false; }
bool FinishQemuExport(QemuExport*& disk, std::string&)
{
    disk = nullptr;
    return true;
}
#endif
