// The partition table screen: the four primary entries of the master boot
// record, each probed through its own first sector.
#pragma once

#include <stdint.h>
#include "console/text.h"
#include "run/run_state.h"

void ListPartitions();
const char* PartitionTypeLabel(uint8_t type);     // six characters
void ProbeOemName(const ChsAddress& start, Text& oemName);   // reads into buffer B
bool HasNtLoader(const uint8_t* sector);
