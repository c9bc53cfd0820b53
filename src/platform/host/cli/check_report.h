// What --check found on a partition, as the text and the JSON report
// both give it, and its verdict in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file of the root directory and whether it is there.
struct CheckedFile {
    std::string name;    // dotted: "IO.DOS"
    bool present = false;
};

// What is missing and what puts it right.
struct CheckProblem {
    std::string piece;   // a short key: "boot_multi", "old_dos_files", ...
    std::string what, fix;
};

struct CheckReport {
    std::string disk;
    int hardDisk = 0, partition = 0;
    bool proposed = false;                 // the dialogue's proposal, not --partition
    std::string oemName;       // in the terminal's characters, for the text report
    std::string oemNameUtf8;   // the same in UTF-8, for JSON
    uint32_t start = 0, sectors = 0;
    bool newSectorInstalled = false;
    // The BPB against the disk, as the loader uses it.
    bool bpbFitsDisk = false;
    int diskHeads = 0, diskSectorsPerTrack = 0;
    uint16_t bpbHeads = 0, bpbSectorsPerTrack = 0;
    uint32_t bpbHiddenSectors = 0;
    // The file the loader starts, by its own rule.
    std::string bootFile;                  // "WINBOOT.SYS", "IO.SYS", or empty: neither in the root
    bool bootFilePasses = false;           // first cluster 2 or more, "MZ" at 0, "BJ" at 512
    std::string bootFileFailure;           // why not, in words
    // Windows 95's MSDOS.SYS (MSDOS.W40 after a switch to the previous version).
    std::string optionsFile;
    bool optionsFilePresent = false, optionsFileText = false, hasOptionsSection = false;
    std::string bootMulti, bootGui;        // the values in [Options]; empty: not set
    // The DOS files.
    bool switched = false;                 // WINBOOT.SYS in the root: the previous version was started
    std::vector<CheckedFile> windows95Files, oldDosFiles;
    // The loader's reads under the BPB's geometry.
    uint32_t rootLastSector = 0, bootFileFirstSector = 0;   // on the disk, as the loader numbers them
    uint32_t rootLastCylinder = 0, bootFileLastCylinder = 0;
    bool rootReachable = false, bootFileReachable = false;
    std::vector<CheckProblem> problems;
};

// "ready", or "not ready: " and each problem with its fix.
std::string CheckVerdict(const CheckReport& report);
