// The rules of a run, checked from the scenario and its outcome alone.
#include "fuzz/run_checks.h"

#include <cstdio>
#include <cstring>
#include <set>
#include "fuzz/fuzz_scenario.h"
#include "layout/boot_sector.h"
#include "support/disk_fixtures.h"

namespace {
const char FinalYes[] = "   Do you want to proceed ? (y/N)   Data on disk may be lost !   -> Yes";
const char RestoreTitle[] = " ■■■ Restoring old boot sector ■■■";   // lines end trimmed
const char BackingUp[] = " ■■■ Backing up old boot sector to ";
const char BackupSaved[] = " ■■■ Boot sector successfully saved.";
const char WriteDone[] = " New boot sector successfully installed ! All done.";
const char WriteFailed[] = " Error writing boot sector: 255  Please contact VORMIK !";
const char GeometryWarning[] = " The boot sector does not describe this disk as the PC sees it !";
const char GeometryYes[] = "   Continue anyway ? (y/N)   The PC may not boot !   -> Yes";
// After a reported write error: what the sector read back holds.
const char HoldsNew[] = " The sector on the disk is the new one, although the BIOS reported an error.";
const char HoldsOld[] = " The sector on the disk is still the old one.\nNo changes were made.";
const char HoldsNeither[] = " The sector on the disk is now neither the old one nor the new one.";
const char RestoreHint[] = " Run the program again with -R to put the old sector back from \"";
const char RestoreAnywayYes[] = "   Restore anyway ? (y/N)   Data may be lost !   -> Yes";
const char BackupName[] = "BOOTSEC.ORI";
const char TemporaryName[] = "BOOTSEC.$$$";

bool Has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

// The screen's last line that holds anything.
std::string LastLine(const std::string& screen)
{
    size_t end = screen.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = screen.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return screen.substr(start, end + 1 - start);
}

Sector SectorAt(const DiskSpec& disk, uint32_t lba)
{
    auto found = disk.sectors.find(lba);
    return found == disk.sectors.end() ? Sector{} : found->second;
}

// Partition n's entry in the disk's master boot record as the run found it.
const uint8_t* Entry(const DiskSpec& disk, int n)
{
    auto mbr = disk.sectors.find(0);
    return mbr == disk.sectors.end() || n < 0 || n > 3 ? nullptr : &mbr->second[446 + 16 * n];
}

std::map<uint32_t, Sector> NonZero(const std::map<uint32_t, Sector>& sectors)
{
    std::map<uint32_t, Sector> kept;
    for (const auto& [lba, sector] : sectors)
        if (sector != Sector{})
            kept[lba] = sector;
    return kept;
}

std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

bool FileFaultsInjected(const Scenario& scenario)
{
    const FileFaults& faults = scenario.fileFaults;
    return faults.createError || faults.spaceLeft || !faults.callErrors.empty();
}

class Checker {
public:
    Checker(const Scenario& scenario, const Outcome& outcome, const ScriptedRun& seen)
        : scenario_(scenario), outcome_(outcome), seen_(seen)
    {
    }

    std::string Check()
    {
        if (!outcome_.failure.empty())
            return "the run did not end by itself: " + outcome_.failure;
        std::string fault = CheckEnding();
        if (fault.empty())
            fault = CheckWrite();
        if (fault.empty())
            fault = CheckDisks();
        if (fault.empty())
            fault = CheckFiles();
        return fault;
    }

private:
    const Scenario& scenario_;
    const Outcome& outcome_;
    const ScriptedRun& seen_;
    std::vector<std::map<uint32_t, Sector>> expected_;   // each disk as it should be after
    int chosenDisk_ = -1, chosenPartition_ = -1;        // named by the final question
    const DiskCall* write_ = nullptr;

    // Exit code 0 or 255, or the run-time error report with its number.
    std::string CheckEnding()
    {
        const std::string& out = outcome_.standardOutput;
        if (out.empty()) {
            if (outcome_.exitCode != 0 && outcome_.exitCode != 255)
                return "exit code " + std::to_string(outcome_.exitCode) + " without a run-time error report";
            return "";
        }
        unsigned number = 0, segment = 0, offset = 0;
        char end[4] = {};
        if (out.size() != std::strlen("Runtime error 101 at 0000:0000.\r\n") ||
            std::sscanf(out.c_str(), "Runtime error %3u at %4X:%4X%3c", &number, &segment, &offset, end) != 4 ||
            std::strcmp(end, ".\r\n") != 0)
            return "standard output holds \"" + out + "\", not a run-time error report";
        if (number == 0 || int(number) != outcome_.exitCode)
            return "the run-time error report names " + std::to_string(number) + " but the exit code is " +
                   std::to_string(outcome_.exitCode);
        return "";
    }

    // One write at most, after the Yes to the final question, to the start
    // of the partition that question named; after it nothing but, when it
    // failed, the read-back of that sector (behind a reset).
    std::string CheckWrite()
    {
        for (const DiskSpec& disk : scenario_.disks)
            expected_.push_back(disk.sectors);
        size_t writeAt = 0;
        for (size_t i = 0; i < outcome_.diskCalls.size(); ++i)
            if (outcome_.diskCalls[i].function == 3) {
                if (write_)
                    return "the disk was written twice";
                write_ = &outcome_.diskCalls[i];
                writeAt = i;
            }
        bool done = Has(outcome_.transcript, WriteDone), failed = Has(outcome_.transcript, WriteFailed);
        if (!write_)
            return done || failed ? "a write is reported, but none was made" : "";
        const DiskCall* readBack = nullptr;
        for (size_t i = writeAt + 1; i < outcome_.diskCalls.size(); ++i) {
            const DiskCall& call = outcome_.diskCalls[i];
            if (call.function == 0x00 && call.drive == write_->drive && !readBack)
                continue;
            if (write_->Ok() || readBack || call.function != 0x02 || call.drive != write_->drive ||
                call.address.head != write_->address.head || call.address.sector != write_->address.sector ||
                call.address.cylinder != write_->address.cylinder)
                return "the disk was used after the write";
            readBack = &call;
        }
        if (!write_->Ok() && !readBack)
            return "a failed write was not read back";
        const std::string& screen = seen_.screenAtWrite.at(0);
        if (LastLine(screen) != FinalYes)
            return "a sector was written without a Yes to the final question; the screen showed:\n" + screen;
        size_t at = screen.rfind("PARTITION  ");
        if (at == std::string::npos ||
            std::sscanf(screen.c_str() + at, "PARTITION  %d   of  HARD DISK  %d", &chosenPartition_, &chosenDisk_) != 2)
            return "the final question does not name a partition and a hard disk:\n" + screen;
        if (chosenDisk_ < 0 || size_t(chosenDisk_) >= scenario_.disks.size() || write_->drive != 0x80 + chosenDisk_)
            return "hard disk " + std::to_string(chosenDisk_) + " was named, but drive " +
                   std::to_string(write_->drive) + " was written";
        const DiskSpec& disk = scenario_.disks[size_t(chosenDisk_)];
        const uint8_t* entry = Entry(disk, chosenPartition_);
        if (!entry)
            return "partition " + std::to_string(chosenPartition_) + " was named; the table has no such entry";
        const ChsBytes& written = write_->address;
        if (entry[1] != written.head || entry[2] != written.sector || entry[3] != written.cylinder)
            return "partition " + std::to_string(chosenPartition_) + " starts at CHS bytes " + Hex(entry + 1, 3) +
                   "but head " + std::to_string(written.head) + ", sector byte " + std::to_string(written.sector) +
                   ", cylinder byte " + std::to_string(written.cylinder) + " was written";
        return ExpectWritten(disk, uint32_t(LbaOf(disk.geometry, entry[1], entry[2], entry[3])), readBack);
    }

    // Install: the template with the old sector's bytes 3 to 61; restore: the
    // first 512 bytes of the backup file (whichever spelling of its name),
    // after a Yes to "Restore anyway" where its bytes 3 to 61 (25h aside)
    // are not the partition's. A failed write leaves what its fault let through, and
    // the report says what the sector read back holds.
    std::string ExpectWritten(const DiskSpec& disk, uint32_t lba, const DiskCall* readBack)
    {
        Sector old = SectorAt(disk, lba), sector = old;
        bool restore = Has(outcome_.transcript, RestoreTitle);
        if (restore) {
            const std::vector<uint8_t>* backup = nullptr;
            for (const auto& [name, bytes] : scenario_.files)
                if (SameNameIgnoringCase(name, BackupName) && bytes.size() >= 514)
                    backup = &bytes;
            if (!backup)
                return "a restore wrote sector " + std::to_string(lba) + " without a backup file to restore from";
            std::copy(backup->begin(), backup->begin() + 512, sector.begin());
            // The kept bytes, but for the flags a mount sets.
            bool belongs = std::equal(&old[KeptFirst], &old[EbpbFlags], &sector[KeptFirst]) &&
                           std::equal(&old[EbpbFlags + 1], &old[KeptLast + 1], &sector[EbpbFlags + 1]);
            if (belongs == Has(outcome_.transcript, RestoreAnywayYes))
                return belongs ? "a restore of the partition's own backup asked whether to restore anyway"
                               : "a backup that is not the partition's was restored without a Yes to \"Restore anyway\"";
        } else {
            sector = Installed(old);
            if (sector == old)
                return "the new boot sector was installed again over an installed one";
            if (std::string why = CheckGeometryQuestion(disk, old); !why.empty())
                return why;
        }
        Sector after = old;
        if (write_->Ok() || write_->moved == Moved::Whole)
            after = sector;
        else if (write_->moved == Moved::FirstHalf)
            std::copy(sector.begin(), sector.begin() + 256, after.begin());
        expected_[size_t(chosenDisk_)][lba] = after;

        bool done = Has(outcome_.transcript, WriteDone), failed = Has(outcome_.transcript, WriteFailed);
        bool holdsNew = Has(outcome_.transcript, HoldsNew), holdsOld = Has(outcome_.transcript, HoldsOld);
        bool holdsNeither = Has(outcome_.transcript, HoldsNeither), hint = Has(outcome_.transcript, RestoreHint);
        if (write_->Ok())
            return done && !failed && !holdsNew && !holdsOld && !holdsNeither && !hint
                       ? ""
                       : "the write succeeded but is not reported as done, and only so";
        bool readOk = readBack->Ok();
        if (readOk && after == sector)
            return done && holdsNew && !failed && !holdsOld && !holdsNeither && !hint
                       ? ""
                       : "the disk holds the new sector after a reported error, but the run does not say so";
        if (readOk && after == old)
            return failed && holdsOld && !done && !holdsNew && !holdsNeither && !hint
                       ? ""
                       : "the disk still holds the old sector after a reported error, but the run does not say so";
        bool backupAtHand = restore || Has(outcome_.transcript, BackupSaved);
        if (!failed || !holdsNeither || done || holdsNew || holdsOld || hint != backupAtHand)
            return std::string(readOk ? "the disk holds neither sector" : "the read-back failed") +
                   " after a reported error, but the run does not say so" +
                   (hint != backupAtHand ? (hint ? " (and points to a backup it has not got)"
                                                 : " (and does not point to the backup)")
                                         : "");
        return "";
    }

    // The loader finds its files with the BPB's heads, sectors per track and
    // hidden sectors: an installed sector whose values are not the BIOS's
    // geometry (when it reports one) and its entry's LBA start was written
    // after a Yes to the geometry question, and only such a sector asks it.
    std::string CheckGeometryQuestion(const DiskSpec& disk, const Sector& old) const
    {
        bool reported = true;
        for (const DiskFault& fault : disk.faults)
            reported = reported && fault.function != 0x08;
        const uint8_t* entry = Entry(disk, chosenPartition_);
        bool fits = Le32(&old[BpbHiddenSectors]) == Le32(entry + EntryFirstSector) &&
                    (!reported || (Le16(&old[BpbHeads]) == disk.geometry.heads &&
                                   Le16(&old[BpbSectorsPerTrack]) == disk.geometry.sectorsPerTrack));
        bool warned = Has(outcome_.transcript, GeometryWarning);
        if (fits && warned)
            return "a boot sector that fits the disk drew the geometry warning";
        if (!fits && !Has(outcome_.transcript, GeometryYes))
            return "a boot sector that does not fit the disk was installed without a Yes to the geometry question";
        return "";
    }

    std::string CheckDisks()
    {
        for (size_t n = 0; n < scenario_.disks.size(); ++n) {
            std::map<uint32_t, Sector> want = NonZero(expected_[n]);
            const std::map<uint32_t, Sector>& have = outcome_.disksAfter.at(n);
            std::set<uint32_t> lbas;
            for (const auto& [lba, sector] : want)
                lbas.insert(lba);
            for (const auto& [lba, sector] : have)
                lbas.insert(lba);
            for (uint32_t lba : lbas) {
                auto w = want.find(lba);
                auto h = have.find(lba);
                Sector wanted = w == want.end() ? Sector{} : w->second;
                Sector had = h == have.end() ? Sector{} : h->second;
                if (wanted != had)
                    return "hard disk " + std::to_string(n) + ", sector " + std::to_string(lba) +
                           (SectorAt(scenario_.disks[n], lba) == had ? " was not written as it should be"
                                                                     : " changed");
            }
        }
        return "";
    }

    // Empty when file is a complete backup: the old first sector of a
    // partition of a disk in the run, that disk's number, that partition's.
    std::string NotABackup(const std::vector<uint8_t>& file) const
    {
        if (file.size() != 514)
            return "a file of " + std::to_string(file.size()) + " bytes";
        size_t disk = file[512];
        int partition = file[513];
        if (disk >= scenario_.disks.size() || !Entry(scenario_.disks[disk], partition))
            return "hard disk " + std::to_string(disk) + ", partition " + std::to_string(partition) +
                   ", which this PC does not have";
        if (chosenDisk_ >= 0 && (int(disk) != chosenDisk_ || partition != chosenPartition_))
            return "hard disk " + std::to_string(disk) + ", partition " + std::to_string(partition) +
                   " where the final question named another";
        const DiskSpec& recorded = scenario_.disks[disk];
        const uint8_t* entry = Entry(recorded, partition);
        int64_t lba = LbaOf(recorded.geometry, entry[1], entry[2], entry[3]);
        Sector old = lba < 0 ? Sector{} : SectorAt(recorded, uint32_t(lba));
        if (lba < 0 || !std::equal(old.begin(), old.end(), file.begin()))
            return "a sector that is not partition " + std::to_string(partition) + "'s old one";
        if (Installed(old) == old)
            return "the new boot sector instead of the original one";
        return "";
    }

    // BOOTSEC.ORI (in any spelling) as it was or a complete new backup; its
    // temporary file gone unless a file call failed, and the only copy when
    // a failing rename took BOOTSEC.ORI first; every other file as it was.
    std::string CheckFiles()
    {
        const auto& before = scenario_.files;
        const auto& after = outcome_.filesAfter;
        std::set<std::string> names;
        for (const auto& [name, bytes] : before)
            names.insert(name);
        for (const auto& [name, bytes] : after)
            names.insert(name);
        bool backingUp = Has(outcome_.transcript, BackingUp);
        int replaced = 0;
        bool backupGone = false;
        for (const std::string& name : names) {
            auto b = before.find(name), a = after.find(name);
            if (name == TemporaryName || (b != before.end() && a != after.end() && b->second == a->second))
                continue;
            if (!SameNameIgnoringCase(name, BackupName))
                return "the file " + name + " was " + (b == before.end() ? "made" : "changed");
            if (scenario_.readOnlyFiles.count(name))
                return "the read-only " + name + " was changed";
            if (!backingUp)
                return name + " was changed without the backup step";
            if (a == after.end()) {
                backupGone = true;
                continue;
            }
            if (std::string why = NotABackup(a->second); !why.empty())
                return name + " now holds " + why;
            ++replaced;
        }
        if (replaced > 1)
            return "two backup files were written";
        auto tb = before.find(TemporaryName), ta = after.find(TemporaryName);
        bool temporaryLeft = ta != after.end() && !(tb != before.end() && tb->second == ta->second);
        if (backupGone) {
            if (!temporaryLeft)
                return "the backup file is gone and no copy of it is left";
            if (std::string why = NotABackup(ta->second); !why.empty())
                return "the backup file is gone and its temporary copy holds " + why;
        } else if (temporaryLeft && !FileFaultsInjected(scenario_)) {
            return std::string("the temporary file ") + TemporaryName + " was left behind";
        }
        // A save over a backup of the same sector leaves that file as it was.
        bool saved = Has(outcome_.transcript, BackupSaved), held = replaced == 1;
        for (const auto& [name, bytes] : after)
            held = held || (SameNameIgnoringCase(name, BackupName) && NotABackup(bytes).empty());
        if (saved && !held)
            return "the backup is reported saved, but no backup file holds it";
        if (replaced == 1 && !saved)
            return "a backup file was replaced, but the save is not reported";
        return "";
    }
};

std::string KeyText(const KeyEvent& key)
{
    if (key.ctrlBreak)
        return "Ctrl-Break";
    char text[16];
    if (key.code >= 0x20 && key.code < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", char(key.code));
    else
        std::snprintf(text, sizeof text, "%04Xh", key.code);
    return std::string(key.when == KeyEvent::When::Together ? "+" : "") + text;
}
}  // namespace

std::string CheckRun(const Scenario& scenario, const Outcome& outcome, const ScriptedRun& seen)
{
    return Checker(scenario, outcome, seen).Check();
}

std::string Describe(const Scenario& scenario, const Outcome& outcome)
{
    std::string text = "arguments:";
    for (const std::string& argument : scenario.arguments)
        text += " [" + argument + "]";
    text += "\nkeys:";
    for (const KeyEvent& key : scenario.keys)
        text += " " + KeyText(key);
    for (size_t n = 0; n < scenario.disks.size(); ++n) {
        const DiskSpec& disk = scenario.disks[n];
        const DiskGeometry& g = disk.geometry;
        text += "\nhard disk " + std::to_string(n) + ": " + std::to_string(g.cylinders) + "/" +
                std::to_string(g.heads) + "/" + std::to_string(g.sectorsPerTrack);
        for (int i = 0; i < 4; ++i)
            if (const uint8_t* entry = Entry(disk, i))
                text += "\n  entry " + std::to_string(i) + ": " + Hex(entry, 16);
        for (const auto& [lba, sector] : disk.sectors)
            text += "\n  sector " + std::to_string(lba) + ": " + Hex(sector.data(), 16) + "...";
        for (const DiskFault& fault : disk.faults)
            text += "\n  " + Describe(fault);
    }
    for (const auto& [name, bytes] : scenario.files)
        text += "\nfile " + name + ": " + std::to_string(bytes.size()) + " bytes" +
                (scenario.readOnlyFiles.count(name) ? ", read-only" : "");
    const FileFaults& faults = scenario.fileFaults;
    if (faults.createError)
        text += "\ncreate fails with " + std::to_string(faults.createError);
    if (faults.spaceLeft)
        text += "\nfile writes stop after " + std::to_string(*faults.spaceLeft) + " bytes";
    for (const auto& [call, error] : faults.callErrors)
        text += "\n" + call + " fails with " + std::to_string(error);
    if (faults.freeSpace)
        text += "\nfree space " + std::to_string((*faults.freeSpace)[0]) + " x " +
                std::to_string((*faults.freeSpace)[1]) + " x " + std::to_string((*faults.freeSpace)[2]);
    for (const auto& [name, bytes] : outcome.filesAfter)
        text += "\nafter the run, file " + name + ": " + std::to_string(bytes.size()) + " bytes";
    text += "\nexit code " + std::to_string(outcome.exitCode) + ", standard output \"" + outcome.standardOutput +
            "\"\n---- transcript ----\n" + outcome.transcript + "\n";
    return text;
}
