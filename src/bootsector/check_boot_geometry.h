// Whether the loader would find its way on this disk: it turns sector
// numbers into CHS with the BPB's heads and sectors per track and counts
// from its hidden sectors, so these must be the BIOS's and the partition's.
#pragma once

// Compares the sector in buffer A with the geometry the BIOS reports for
// the disk in use and the chosen partition's LBA start, reading nothing
// from the disk; where the BIOS reports none, only the start. True, after
// a warning that shows both, when they differ.
bool WarnOfGeometryMismatch();
