// Booting a disk image in QEMU and watching the boot.
#include "boot/qemu_boot.h"

#include <errno.h>
#include <signal.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/processes.h"

namespace {

using Clock = std::chrono::steady_clock;

const char MessageLastLine[] = "Datentraeger wechseln und Taste druecken";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The QEMU human monitor over its Unix socket.
class Monitor {
public:
    ~Monitor()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    bool Connect(const std::string& socketPath)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        return ReadPrompt();
    }

    // Sends one command; true once the monitor has answered, its answer in
    // `reply`. A QEMU that has gone makes this false, not a SIGPIPE that
    // would end the whole test binary.
    bool Command(const std::string& command, std::string* reply = nullptr)
    {
        std::string line = command + "\n";
        return send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size()) &&
               ReadPrompt(reply);
    }

private:
    // The answer up to the next prompt. A QEMU that stops answering makes
    // this false after a minute (a loaded machine can hold it up for many
    // seconds) instead of hanging the test.
    bool ReadPrompt(std::string* reply = nullptr)
    {
        std::string seen;
        char buffer[512];
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (seen.find("(qemu) ") == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd answer = {fd_, POLLIN, 0};
            int ready = poll(&answer, 1, int(std::max<long long>(left, 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            seen.append(buffer, got);
        }
        if (reply)
            *reply = seen;
        return true;
    }

    int fd_ = -1;
};

// The 80 x 25 text page at B8000h, one string per row, blanks trimmed.
bool ReadScreen(Monitor& monitor, const std::string& dumpPath, std::vector<std::string>& rows)
{
    unlink(dumpPath.c_str());
    if (!monitor.Command("pmemsave 0xb8000 4000 \"" + dumpPath + "\""))
        return false;
    std::string page = ReadAll(dumpPath);
    if (page.size() != 4000)
        return false;
    rows.clear();
    for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column)
            text += page[(row * 80 + column) * 2];
        text.erase(text.find_last_not_of(" \0", std::string::npos, 2) + 1);
        rows.push_back(text);
    }
    return true;
}

bool ShowsMessage(const std::vector<std::string>& rows)
{
    for (const std::string& row : rows)
        if (row == MessageLastLine)
            return true;
    return false;
}

// `info registers` of a processor waiting in the BIOS for a key: SeaBIOS
// stops it by HLT until an interrupt, the Bochs BIOS polls the keyboard
// buffer in its own code (segment F000h).
bool WaitsInBios(const std::string& registers, QemuBios bios)
{
    return registers.find(bios == QemuBios::SeaBios ? "HLT=1" : "CS =f000 ") != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// That BIOS does not load a VGA ROM itself: it is put in place at C0000h.
std::vector<std::string> BiosArguments(QemuBios bios)
{
    if (bios == QemuBios::SeaBios)
        return {};
    return {"-M", "isapc", "-bios", TESSARK_BOCHS_BIOS, "-device",
            std::string("loader,file=") + TESSARK_VGA_BIOS + ",addr=0xc0000,force-raw=on"};
}

// The properties of the IDE disk that make int 13h report `g`. SeaBIOS
// takes the logical geometry QEMU gives it. The Bochs BIOS reports the
// drive's own geometry (at most 16 heads, so given here too: QEMU's guess
// from the partition table can be wrong), or, with LBA translation, one
// worked out from the disk's size alone: 63 sectors, heads = size / 63 /
// 1024 rounded up to 16, 32, 64, 128 or 255, cylinders = size / 63 /
// heads, at most 1024. For more than 16 heads the image is lengthened
// (sparse: zeros after the file system) to the size whose translation has
// the heads wanted and at least the cylinders wanted. Empty: `problem` says
// why that BIOS cannot be given `g`.
std::string DiskProperties(QemuBios bios, const std::string& image, const DiskGeometry& g,
                           std::string& problem)
{
    auto chs = [](const char* prefix, uint32_t cylinders, uint32_t heads, uint32_t sectors) {
        return std::string(",") + prefix + "cyls=" + std::to_string(cylinders) + "," + prefix + "heads=" +
               std::to_string(heads) + "," + prefix + "secs=" + std::to_string(sectors);
    };
    if (bios == QemuBios::SeaBios)
        return chs("l", g.cylinders, g.heads, g.sectorsPerTrack);
    if (g.heads <= 16)
        return chs("", g.cylinders, g.heads, g.sectorsPerTrack) + ",bios-chs-trans=none";
    bool translatable = g.sectorsPerTrack == 63 && g.cylinders <= 1024 &&
                        (g.heads == 32 || g.heads == 64 || g.heads == 128 || g.heads == 255);
    if (!translatable) {
        problem = "the Bochs BIOS cannot be given " + std::to_string(g.cylinders) + "/" +
                  std::to_string(g.heads) + "/" + std::to_string(g.sectorsPerTrack);
        return "";
    }
    uint64_t sectors = uint64_t(g.heads) * 63 * 1024;   // translates to g.heads heads, 1024 cylinders
    if (truncate(image.c_str(), off_t(sectors * 512)) != 0) {
        problem = "cannot lengthen " + image + ": " + strerror(errno);
        return "";
    }
    return chs("", uint32_t(sectors / (16 * 63)), 16, 63) + ",bios-chs-trans=lba";
}

}  // namespace

const char* Describe(QemuBios bios) { return bios == QemuBios::SeaBios ? "SeaBIOS" : "Bochs"; }

const char* Describe(QemuEnd end)
{
    switch (end) {
    case QemuEnd::Reported: return "the boot file reported";
    case QemuEnd::Message: return "the boot sector showed its message";
    case QemuEnd::Timeout: return "timeout";
    case QemuEnd::Failed: return "QEMU failed";
    }
    return "?";
}

QemuBoot BootInQemu(const std::string& image, const DiskGeometry& g, const std::string& directory,
                    QemuBios bios, int timeLimitMs, const std::string& secondImage)
{
    QemuBoot boot;
    std::string debugPath = directory + "/debugcon.txt";
    std::string socketPath = directory + "/monitor";
    std::string dumpPath = directory + "/screen.bin";
    if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
        boot.problem = "the monitor socket path is too long: " + socketPath;
        return boot;
    }
    std::string disk = DiskProperties(bios, image, g, boot.problem);
    if (disk.empty())
        return boot;
    std::string secondDisk;
    if (!secondImage.empty() && (secondDisk = DiskProperties(bios, secondImage, g, boot.problem)).empty())
        return boot;
    std::vector<std::string> command = {TESSARK_QEMU, "-display", "none", "-m", "16", "-no-reboot", "-nic", "none",
        "-drive", "if=none,id=d0,format=raw,file=" + image,
        "-device", "ide-hd,drive=d0,bus=ide.0" + disk,
        "-debugcon", "file:" + debugPath,
        "-device", "isa-debug-exit,iobase=0xf4,iosize=4",
        "-monitor", "unix:" + socketPath + ",server,nowait"};
    if (!secondImage.empty()) {
        // The primary channel's second unit: both BIOSes number it 81h.
        std::vector<std::string> second = {"-drive", "if=none,id=d1,format=raw,file=" + secondImage,
                                           "-device", "ide-hd,drive=d1,bus=ide.0,unit=1" + secondDisk};
        command.insert(command.end(), second.begin(), second.end());
    }
    std::vector<std::string> biosArguments = BiosArguments(bios);
    command.insert(command.begin() + 1, biosArguments.begin(), biosArguments.end());
    pid_t pid = StartProgram(command, directory + "/qemu.log");
    if (pid < 0) {
        boot.problem = std::string("cannot start ") + TESSARK_QEMU;
        return boot;
    }

    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    Monitor monitor;
    bool connected = false;
    int status = 0;
    bool exited = false;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (!connected)
            connected = monitor.Connect(socketPath);
        if (connected && ReadScreen(monitor, dumpPath, boot.screen) && ShowsMessage(boot.screen)) {
            boot.end = QemuEnd::Message;
            break;
        }
        Pause(50);
    }

    if (boot.end == QemuEnd::Message) {
        // Waiting for a key: the processor in the BIOS's key wait, the
        // message still shown and the MBR not started again. Each wait
        // ends as soon as it is seen; the deadlines leave room for a
        // machine so loaded that QEMU runs only now and then.
        std::vector<std::string> shown = boot.screen;
        for (Clock::time_point until = Clock::now() + std::chrono::seconds(60);
             !boot.waitedForKey && Clock::now() < until; Pause(10)) {
            std::string registers;
            std::vector<std::string> later;
            boot.waitedForKey = waitpid(pid, &status, WNOHANG) == 0 &&
                                monitor.Command("info registers", &registers) && WaitsInBios(registers, bios) &&
                                Count(ReadAll(debugPath), "MBR\n") == 1 &&
                                ReadScreen(monitor, dumpPath, later) && later == shown;
        }
        monitor.Command("sendkey ret");
        for (Clock::time_point until = Clock::now() + std::chrono::seconds(60); Clock::now() < until; Pause(50))
            if (Count(ReadAll(debugPath), "MBR\n") >= 2) {
                boot.rebootedAfterKey = true;
                break;
            }
        monitor.Command("quit");
    }
    if (!exited) {
        bool reaped = false;   // after "quit" QEMU ends by itself
        for (int i = 0; boot.end == QemuEnd::Message && i < 40 && !reaped; ++i, Pause(50))
            reaped = waitpid(pid, &status, WNOHANG) == pid;
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (boot.end != QemuEnd::Message)
            boot.end = QemuEnd::Timeout;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        boot.exitStatus = 3;
        boot.end = QemuEnd::Reported;
    } else {
        boot.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        boot.problem = "QEMU ended with status " + std::to_string(boot.exitStatus) + ": " +
                       ReadAll(directory + "/qemu.log");
    }
    boot.debugOutput = ReadAll(debugPath);
    return boot;
}
