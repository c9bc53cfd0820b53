// The carried boot sector image and its merge with a partition's own sector.
#pragma once

#include <stdint.h>

// The 512-byte template, initialised from TEMPLATE.BIN; the only buffer ever
// written to a hard disk.
extern uint8_t BootTemplate[512];

// Bytes 3 to 61 of a boot sector: OEM name, BPB and extended BPB.
constexpr unsigned MergedFirst = 3;
constexpr unsigned MergedLast = 61;

// Copies bytes 3 to 61 of buffer A over the template; nothing else changes.
void MergeTemplate();

// True when buffer A already is the merged template: the template's bytes
// outside 3 to 61, the partition's own within.
bool AlreadyMerged();
