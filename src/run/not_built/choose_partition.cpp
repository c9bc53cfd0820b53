// Stand-in until this step is built.
#include "disk/partition_choice.h"
#include "run/run_driver.h"

void ChoosePartition() { StepNotBuiltYet("ChoosePartition"); }
