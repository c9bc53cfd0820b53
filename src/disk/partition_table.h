// The partition table screen: the four primary entries of the master boot
// record, each probed through its own first sector, filling PartitionSlots.
#pragma once

#include <stdint.h>
#include "console/text.h"
#include "dialogue/run_state.h"
#include "platform/platform.h"   // PartitionTypeLabel

// Ends the run with an error when the master boot record cannot be read;
// otherwise draws the table and returns.
void ListPartitions();
// Reads the sector into buffer B; the eight characters of its OEM name, or
// an empty text when the read failed.
void ProbeOemName(const ChsAddress& start, Text& oemName);
bool HasNtLoader(const uint8_t* sector);          // 512 bytes

// One row of the table, for partition 0-3 (partition_row.cpp).
void ShowPartitionRow(uint8_t partition);
