// The choice of the partition to work on; returns only after "Y", with
// ChosenPartition 0-3 and the title box drawn again. Every refusal and
// every other answer ends the run.
#pragma once

#include <stdint.h>

void ChoosePartition();
// The first partition the table marks " <- use " (install mode), or
// PartitionEntryCount when it marks none.
uint8_t FirstCandidate();
