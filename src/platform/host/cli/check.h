// --check: whether a FAT16 partition is ready to dual boot Windows 95 and
// the old DOS with the new sector: the file its next start loads and the
// loader's test of it, the new sector, MSDOS.SYS's [Options], the DOS
// files present, and whether the loader reaches them. Reads only.
#pragma once

#include <cstdio>
#include "platform/host/cli/check_report.h"

struct CheckRequest {
    int partition = -1;    // --partition N, else the proposed one
    bool json = false;
};

// Checks the partition of hard disk 0 and prints the report (text or
// JSON) to `out`: 0 when ready, 1 when not. False, with the problem, when
// no partition can be checked (none proposed, empty, not FAT16, unreadable).
bool CheckHostPartition(FILE* out, const CheckRequest& request, int& exitCode, std::string& problem);

