// Images in QEMU's formats, reached through QEMU's own block layer: a
// qemu-nbd of tessark's own, started on the image with systemd's socket
// activation and spoken to with libnbd (loaded when first needed, so that
// tessark runs without it). The export keeps QEMU's locks on the image
// while it is open; its end waits for qemu-nbd, which has then closed the
// image as QEMU does (refcounts, a VMDK's CID).
#pragma once

#include <sys/stat.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/host/disks/sector_write.h"

struct QemuExport;

// Whether this tessark can reach images through QEMU: libnbd loads and
// qemu-nbd is there. When not, `missing` is a line for the user naming
// the package that would make it so.
bool QemuExportsAvailable(const std::string& path, std::string& missing);
// How an export opens the image: for the dialogue's reads (QEMU's shared
// lock, which keeps writers out until the write), for the write, or only
// to look at it (--list, --show-geometry: beside a QEMU that runs on it,
// as a raw image can be looked at).
enum class QemuAccess { Read, Write, Look };
// Starts qemu-nbd on the image in QEMU's format `format` ("qcow2", ...)
// and connects to it. Null, with the problem in tessark's words and
// QEMU's reason, when it does not come up.
QemuExport* StartQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                            std::string& problem);
// StartQemuExport in two halves, so that qemu-nbd starts while other work
// goes on: the launch needs neither libnbd nor an answer from qemu-nbd; a
// launched export must be connected, which ends and frees it when it fails
// (null afterwards), with the problem as StartQemuExport says it.
QemuExport* LaunchQemuExport(const std::string& path, const std::string& format, QemuAccess access,
                             std::string& problem);
bool ConnectQemuExport(QemuExport*& disk, std::string& problem);
// The size of the disk the image holds.
uint64_t QemuExportBytes(const QemuExport& disk);
bool QemuExportRead(QemuExport& disk, uint64_t offset, void* bytes, size_t count, std::string& error);
// The sector at `offset`, then a flush, which QEMU passes on to the file,
// then the sector read back through the same export: done only when it
// holds what was written.
SectorWriteResult QemuExportWriteSector(QemuExport& disk, uint64_t offset, const uint8_t* sector,
                                        std::string& error);
// The regular files the export's qemu-nbd has open: the image, its
// backing files, a VMDK's extents, by the names it opened them with.
struct QemuFile {
    std::string name;
    struct stat status;
};
std::vector<QemuFile> QemuExportFiles(const QemuExport& disk);
// Whether the export's qemu-nbd has that file open (the same device and inode).
bool QemuExportHoldsFile(const QemuExport& disk, const struct stat& file);
// For the handler of a signal that ends tessark: ends every qemu-nbd it
// still runs and waits for each; safe in a signal handler.
void EndQemuExportsNow();
// A helper of the exports' (qemu-img check) put in the list that handler
// ends, and taken out; both called with every signal blocked.
bool RememberQemuHelper(pid_t child);
void ForgetQemuHelper(pid_t child);
// Disconnects, waits for qemu-nbd to close the image and exit, and frees
// the export (null afterwards). False, with QEMU's reason, when it did not
// exit with status 0.
bool FinishQemuExport(QemuExport*& disk, std::string& problem);
