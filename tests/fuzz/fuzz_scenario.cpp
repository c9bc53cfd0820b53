// Reading a scenario from the fuzzer's bytes.
#include "fuzz/fuzz_scenario.h"

#include <cstring>
#include "platform/platform.h"
#include "support/disk_fixtures.h"

namespace {
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
    bool Empty() const { return at_ >= size_; }
    template <class T, size_t N>
    const T& Pick(const T (&table)[N]) { return table[Byte() % N]; }
    Sector TakeSector()
    {
        Sector sector{};
        for (uint8_t& byte : sector)
            byte = Byte();
        return sector;
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

const DiskGeometry Geometries[] = {{64, 16, 63}, {32, 64, 63}, {16, 255, 63}, {100, 16, 32},
                                   {40, 4, 17},  {2, 2, 2},    {1, 1, 63}};
const uint8_t Types[] = {0x06, 0x0E, 0x04, 0x01, 0x0B, 0x0C, 0x05, 0x07, 0x00, 0x0F, 0x16};
const char* const Arguments[] = {"-N", "-R", "/r", "-P", "-NORESET", "/noreset", "-HD:0", "-HD:1",
                                 "-hd:2", "-HD:7", "-HD:A", "-HD:", "-HD:12", "HELP", "-?", "-X"};
const uint16_t ScanKeys[] = {0x1C0D, 0x011B, 0x3B00, 0x4800, 0x5000, 0xE00D, 0x0E08, 0x0F09,
                             0x2E03, 0x5300, 0x3920, 0x1559, 0x314E, 0x2E43, 0x0B30, 0x0231};
const char* const BackupNames[] = {"BOOTSEC.ORI", "bootsec.ori", "BootSec.Ori", "BOOTSEC.ORI"};
const uint16_t DosErrors[] = {5, 3, 4, 6, 19, 29, 30, 31, 150, 152, 160};
const char* const FileCalls[] = {"read", "write", "size", "close", "open", "delete", "rename"};

DiskGeometry ReadGeometry(Bytes& bytes)
{
    uint8_t choice = bytes.Byte();
    DiskGeometry geometry = Geometries[choice % std::size(Geometries)];
    if (choice & 0x80) {
        geometry.cylinders = 1 + bytes.Byte() % 200;
        geometry.heads = 1 + bytes.Byte() % 255;
        geometry.sectorsPerTrack = 1 + bytes.Byte() % 63;
    }
    return geometry;
}

uint32_t Cylinder(const DiskGeometry& g) { return uint32_t(g.heads * g.sectorsPerTrack); }
uint32_t TotalSectors(const DiskGeometry& g) { return uint32_t(g.cylinders) * Cylinder(g); }

PartitionEntry ReadEntry(Bytes& bytes, const DiskGeometry& geometry)
{
    uint8_t flags = bytes.Byte();
    uint8_t type = flags & 0x02 ? bytes.Byte() : bytes.Pick(Types);
    uint32_t total = TotalSectors(geometry);
    const uint32_t starts[] = {uint32_t(geometry.sectorsPerTrack), Cylinder(geometry) * 20, 1, 0,
                               total - 1, total, Cylinder(geometry), bytes.Word()};
    uint32_t lba = bytes.Pick(starts);
    PartitionEntry entry;
    switch (flags >> 2 & 3) {
    case 0:   // as a partitioning program writes it
        entry = EntryAt(geometry, lba, type, 40000, flags & 1);
        break;
    case 1:   // worked out with another geometry
        entry = EntryAt(bytes.Pick(Geometries), lba, type, 40000, flags & 1);
        break;
    case 2:   // CHS bytes as they come
        entry = EntryAt(geometry, lba, type, 40000, flags & 1);
        entry.start.head = bytes.Byte();
        entry.start.sector = bytes.Byte();
        entry.start.cylinder = bytes.Byte();
        break;
    default:   // the LBA field disagrees with the CHS address
        entry = EntryAt(geometry, lba, type, 40000, flags & 1);
        entry.firstSector += 1 + bytes.Byte();
        break;
    }
    if (flags & 0x10)
        entry.boot = bytes.Byte();
    return entry;
}

Sector ReadBootSector(Bytes& bytes, const DiskGeometry& geometry, uint32_t lba)
{
    Sector osr2 = FatBootSector("MSWIN4.1", "FAT16   ", 60000, lba, geometry);
    switch (bytes.Byte() % 8) {
    case 0:
        return osr2;
    case 1:
        return FatBootSector("MSDOS5.0", "FAT16   ", 40000, lba, geometry);
    case 2:
        return FatBootSector("MSWIN4.1", "FAT32   ", 60000, lba, geometry);
    case 3:
        return Installed(osr2);
    case 4:
        return Sector{};
    case 5:   // taken over by the NT loader
        std::memcpy(&osr2[400], "NTLDR", 5);
        return osr2;
    case 6:
        return bytes.TakeSector();
    default: {
        int patches = bytes.Byte() % 8;
        for (int i = 0; i < patches; ++i) {
            uint16_t at = bytes.Word() % 512;
            osr2[at] = bytes.Byte();
        }
        return osr2;
    }
    }
}

DiskSpec ReadDisk(Bytes& bytes)
{
    DiskSpec disk;
    disk.geometry = ReadGeometry(bytes);
    std::vector<PartitionEntry> entries;
    switch (bytes.Byte() % 4) {
    case 0:   // an OSR2 partition and a DOS one
        entries = {EntryAt(disk.geometry, uint32_t(disk.geometry.sectorsPerTrack), 6, 60000, true),
                   EntryAt(disk.geometry, Cylinder(disk.geometry) * uint32_t(1 + disk.geometry.cylinders / 2),
                           6, 40000)};
        disk.sectors[0] = MasterBootRecord(entries);
        break;
    case 1:
        for (int i = 0; i < 4; ++i)
            entries.push_back(ReadEntry(bytes, disk.geometry));
        disk.sectors[0] = MasterBootRecord(entries);
        break;
    case 2:
        disk.sectors[0] = bytes.TakeSector();
        break;
    default:   // no master boot record
        break;
    }
    // Each partition's first sector, where its CHS address lies on the disk.
    if (disk.sectors.count(0))
        for (int i = 0; i < 4; ++i) {
            const uint8_t* entry = &disk.sectors[0][446 + 16 * i];
            int64_t lba = LbaOf(disk.geometry, entry[1], entry[2], entry[3]);
            if (entry[4] != 0 && lba > 0)
                disk.sectors[uint32_t(lba)] = ReadBootSector(bytes, disk.geometry, uint32_t(lba));
        }
    uint8_t faults = bytes.Byte();
    auto partitionLba = [&](uint8_t n) -> uint32_t {
        if (!disk.sectors.count(0))
            return 0;
        const uint8_t* entry = &disk.sectors[0][446 + 16 * (n % 4)];
        int64_t lba = LbaOf(disk.geometry, entry[1], entry[2], entry[3]);
        return lba < 0 ? 0 : uint32_t(lba);
    };
    // Bits of each fault's byte beyond the partition or count pick what a
    // failing transfer still moves and, for a write, the status a BIOS
    // gives one that reached the disk.
    auto moved = [](uint8_t byte) { return Moved((byte >> 4) % 3); };
    if (faults & 1)
        disk.faults.push_back(FailReadsOf(partitionLba(bytes.Byte())));
    if (faults & 2) {
        uint8_t byte = bytes.Byte();
        disk.faults.push_back(FailWritesOf(partitionLba(byte), byte & 0x40 ? 0x0C : WriteFault, moved(byte)));
    }
    if (faults & 4) {
        uint8_t byte = bytes.Byte();
        disk.faults.push_back(FailNthRead(byte % 8, BadEcc, moved(byte)));
    }
    if (faults & 8)
        disk.faults.push_back(FailDriveParameters());
    return disk;
}

// The sector a backup of partition n of disk would hold.
Sector PartitionSector(const DiskSpec& disk, uint8_t n)
{
    auto mbr = disk.sectors.find(0);
    if (mbr == disk.sectors.end())
        return Sector{};
    const uint8_t* entry = &mbr->second[446 + 16 * (n % 4)];
    int64_t lba = LbaOf(disk.geometry, entry[1], entry[2], entry[3]);
    auto sector = lba < 0 ? disk.sectors.end() : disk.sectors.find(uint32_t(lba));
    return sector == disk.sectors.end() ? Sector{} : sector->second;
}

void ReadFiles(Bytes& bytes, Scenario& scenario)
{
    scenario.files["README.TXT"] = {'k', 'e', 'e', 'p'};
    uint8_t choice = bytes.Byte();
    std::string name = BackupNames[choice >> 3 & 3];
    std::vector<uint8_t> backup;
    switch (choice % 5) {
    case 0:
        break;
    case 1: {   // a backup of one of the partitions
        uint8_t disk = bytes.Byte() % 4, partition = bytes.Byte() % 5;
        Sector old = disk < scenario.disks.size() ? PartitionSector(scenario.disks[disk], partition) : Sector{};
        backup = BackupFile(old, disk, partition);
        break;
    }
    case 2: {
        size_t length = bytes.Word() % 1100;
        for (size_t i = 0; i < length; ++i)
            backup.push_back(bytes.Byte());
        break;
    }
    case 3:
        backup = BackupFile(bytes.TakeSector(), bytes.Byte(), bytes.Byte());
        break;
    default:
        backup.assign(513, 0xF6);
        break;
    }
    if (choice % 5 != 0) {
        scenario.files[name] = backup;
        if (choice & 0x20)
            scenario.readOnlyFiles.insert(name);
    }
    if (choice & 0x40)
        scenario.files["BOOTSEC.$$$"] = {'s', 't', 'a', 'l', 'e'};
    // One spelling of the name at a time: DOS cannot hold two, and the
    // scripted PC's replace (DOS's delete, then rename) over the host's
    // names in any case would delete one and find the other.
}

void ReadFileFaults(Bytes& bytes, FileFaults& faults)
{
    uint8_t choice = bytes.Byte();
    if (choice & 1)
        faults.createError = bytes.Pick(DosErrors);
    if (choice & 2)
        faults.spaceLeft = bytes.Word() % 600;
    if (choice & 4) {
        std::string call = bytes.Pick(FileCalls);
        // An open meets more: no such file (2), and a sharing violation (20h) under SHARE.
        faults.callErrors[call] = call == "open" && (choice & 0x10) ? bytes.Pick({uint16_t(2), uint16_t(0x20)})
                                                                   : bytes.Pick(DosErrors);
    }
    if (choice & 8) {
        uint16_t sectorsPerCluster = bytes.Byte(), freeClusters = bytes.Word();
        faults.freeSpace = std::array<uint16_t, 3>{sectorsPerCluster, freeClusters,
                                                  bytes.Pick({uint16_t(512), uint16_t(1024), uint16_t(0), uint16_t(128)})};
    }
}

void ReadArguments(Bytes& bytes, std::vector<std::string>& arguments)
{
    int count = bytes.Byte() % 5;
    for (int i = 0; i < count; ++i) {
        uint8_t choice = bytes.Byte();
        if (choice & 0x80) {   // a word of its own; UTF-8 of Latin-1 bytes, as a terminal would
            std::string word;
            for (int length = bytes.Byte() % 8; length > 0; --length) {
                uint8_t c = bytes.Byte();
                if (c < 0x80) {
                    word += c ? char(c) : ' ';
                } else {
                    word += char(0xC0 | c >> 6);
                    word += char(0x80 | (c & 0x3F));
                }
            }
            arguments.push_back(word);
        } else {
            arguments.push_back(Arguments[choice % std::size(Arguments)]);
        }
    }
}

// A keystroke a PC keyboard can make: the BIOS stores 0000h only for
// Ctrl-Break, so character 0 stands for a blank.
KeyEvent Typed(uint8_t character) { return Key(character ? char(character) : ' '); }

void ReadKeys(Bytes& bytes, std::vector<KeyEvent>& keys)
{
    while (!bytes.Empty() && keys.size() < 64) {
        uint8_t b = bytes.Byte();
        if (b < 0x80)
            keys.push_back(Typed(b));
        else if (b < 0xE0)
            keys.push_back(Together(Typed(uint8_t(b - 0x80))));
        else if (b < 0xF8)
            keys.push_back(ScanKey(ScanKeys[(b - 0xE0) % std::size(ScanKeys)]));
        else
            keys.push_back(CtrlBreak());
    }
}
}  // namespace

int64_t LbaOf(const DiskGeometry& g, uint8_t head, uint8_t sectorByte, uint8_t cylinderByte)
{
    ChsBytes chs{head, sectorByte, cylinderByte};
    return g.Holds(chs.Cylinder(), head, chs.Sector()) ? g.Lba(chs.Cylinder(), head, chs.Sector()) : -1;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i])))
            return false;
    return true;
}

Scenario ScenarioFromBytes(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    Scenario scenario;
    scenario.name = "fuzz";
    scenario.runs = InProcess;
    static const int DiskCounts[] = {1, 2, 0, 3};
    int disks = bytes.Pick(DiskCounts);
    for (int n = 0; n < disks; ++n)
        scenario.disks.push_back(ReadDisk(bytes));
    ReadFiles(bytes, scenario);
    ReadFileFaults(bytes, scenario.fileFaults);
    ReadArguments(bytes, scenario.arguments);
    ReadKeys(bytes, scenario.keys);
    return scenario;
}
