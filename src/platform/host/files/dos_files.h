// DOS file semantics on POSIX files: one open file, DOS error numbers, a
// written file flushed before its close succeeds, a replace that is one
// rename. Symbolic links are never followed: a name that is a link or not a
// regular file is refused with FileNotRegular. A name that does not exist as
// spelled stands for the first file whose name matches it regardless of case
// (not with --backup).
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

// Beyond DOS's numbers: a link or not a regular file, and a file that is
// one of the disks. The program's file services end the run on them; DOS's
// stand-ins answer access denied.
constexpr uint16_t FileNotRegular = 0x101, FileIsADisk = 0x102;

// The current directory's names, read at the first name that is not there
// as spelled and kept up to date with the run's own create, rename and
// delete, so that a folder of many files is read once, not at every call.
// The folder stays open: while it is, no other folder can take its inode,
// so the same device, inode and modification time mean the same names.
struct DirectoryListing {
    int fd = -1;
    struct stat seen {};
    std::vector<std::string> names;
};

// What the file services keep (dos_files.cpp): the program's one open file.
struct HostFilesState {
    int openFile = -1;
    bool writable = false;   // opened for reading and writing
    bool written = false;
    std::string backupPath;  // --backup, or empty for BOOTSEC.ORI in the current directory
    DirectoryListing listing;
};

// --backup PATH (UTF-8): the backup's name stands for PATH and the
// temporary file's for PATH.$$$; empty, both are in the current directory.
void HostFilesUseBackupPath(const std::string& path);
// The backup file by its own name: the --backup path, else BOOTSEC.ORI as
// the folder spells it (bootsec.ori), or as the program does when it is not there.
std::string HostBackupShownName();
// The path a name of the program stands for.
std::string HostFilePath(const char* name);
// The folder that path's file is in ("." for a bare name).
std::string HostFileFolder(const std::string& path);

uint16_t HostFileOpenExisting(const char* name);
uint16_t HostFileOpenForReading(const char* name);
// For a dry run: refused where HostFileOpenExisting refuses, opened for
// reading only.
uint16_t HostFileOpenAsForWriting(const char* name);
uint16_t HostFileCreateNew(const char* name);   // O_EXCL, mode 0644
uint16_t HostFileDelete(const char* name);   // a read-only file: access denied
bool HostFileNamed(const char* name);       // anything of that name, a link too
bool HostFileLinkStatus(const char* name, struct stat& status);   // lstat(2) of it
uint16_t HostFileReplace(const char* from, const char* to);
void HostFileNameAsStored(char* name);
uint16_t HostFileRead(uint8_t* buffer, uint16_t count, uint16_t& done);
uint16_t HostFileWrite(const uint8_t* buffer, uint16_t count, uint16_t& done);
uint16_t HostFileSize(uint32_t& size);
uint16_t HostFileClose();
// The device and inode of the open file; false when none is open.
bool HostOpenFileStatus(struct stat& status);
void HostDriveFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters,
                        uint16_t& bytesPerSector);
