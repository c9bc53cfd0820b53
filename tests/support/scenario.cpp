// Key helpers and the scratch workspace shared by the three runs.
#include "support/scenario.h"
#include "support/disk_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

KeyEvent Key(char character)
{
    KeyEvent key;
    key.code = static_cast<uint8_t>(character);
    return key;
}

KeyEvent ScanKey(uint16_t code)
{
    KeyEvent key;
    key.code = code;
    return key;
}

KeyEvent CtrlBreak()
{
    KeyEvent key;
    key.ctrlBreak = true;
    return key;
}

KeyEvent Together(KeyEvent key)
{
    key.when = KeyEvent::When::Together;
    return key;
}

KeyEvent AtText(const std::string& text, KeyEvent key)
{
    key.when = KeyEvent::When::AtText;
    key.text = text;
    return key;
}

std::vector<KeyEvent> Keys(const std::string& characters)
{
    std::vector<KeyEvent> keys;
    for (char c : characters)
        keys.push_back(Key(c));
    return keys;
}

int Outcome::Count(uint8_t function) const
{
    int count = 0;
    for (const DiskCall& call : diskCalls)
        count += call.function == function;
    return count;
}

Workspace::Workspace(const Scenario& scenario)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessark-scenario-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    root_ = pattern;
    directory_ = root_ + "/cwd";
    mkdir(directory_.c_str(), 0755);
    for (size_t n = 0; n < scenario.disks.size(); ++n)
        WriteDiskImage(DiskPath(n), scenario.disks[n].geometry.Bytes(), scenario.disks[n].sectors);
    for (const auto& [name, bytes] : scenario.files) {
        std::ofstream out(directory_ + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (const std::string& name : scenario.readOnlyFiles)
        chmod((directory_ + "/" + name).c_str(), 0444);
    if (scenario.stage)
        scenario.stage(directory_);
}

Workspace::~Workspace()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string Workspace::DiskPath(size_t n) const { return root_ + "/disk" + std::to_string(n) + ".img"; }

// The sectors of a sparse image that hold anything but zeros; only the
// allocated extents are read.
static std::map<uint32_t, Sector> NonZeroSectors(const std::string& path)
{
    std::map<uint32_t, Sector> sectors;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return sectors;
    off_t end = lseek(fd, 0, SEEK_END);
    for (off_t data = lseek(fd, 0, SEEK_DATA); data >= 0 && data < end;) {
        off_t hole = lseek(fd, data, SEEK_HOLE);
        for (off_t at = data / 512 * 512; at < hole; at += 512) {
            Sector sector;
            if (pread(fd, sector.data(), 512, at) != 512)
                break;
            for (uint8_t byte : sector)
                if (byte != 0) {
                    sectors[uint32_t(at / 512)] = sector;
                    break;
                }
        }
        data = lseek(fd, hole, SEEK_DATA);
    }
    close(fd);
    return sectors;
}

void Workspace::Collect(const Scenario& scenario, Outcome& outcome) const
{
    for (size_t n = 0; n < scenario.disks.size(); ++n)
        outcome.disksAfter.push_back(NonZeroSectors(DiskPath(n)));
    outcome.filesAfter = Files();
}

std::map<std::string, std::vector<uint8_t>> Workspace::Files() const
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
        if (entry.is_regular_file() && !entry.is_symlink())   // a link's target is not a file of its own
            files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
    return files;
}

std::string LastPage(const std::string& transcript)
{
    size_t lastPage = transcript.rfind("\f\n");
    return lastPage == std::string::npos ? transcript : transcript.substr(lastPage + 2);
}
