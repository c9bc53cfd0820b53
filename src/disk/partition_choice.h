// The choice of the partition to work on; returns only after "Y", with
// ChosenPartition 0-3 and the title box drawn again. Every refusal and
// every other answer ends the run.
#pragma once

void ChoosePartition();
