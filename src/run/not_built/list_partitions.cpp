// Stand-in until this step is built.
#include "disk/partition_table.h"
#include "run/run_driver.h"

void ListPartitions() { StepNotBuiltYet("ListPartitions"); }
