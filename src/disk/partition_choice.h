// The choice of the partition to work on; returns only after "Y".
#pragma once

void ChoosePartition();
