// Stand-in until this step is built.
#include "bootsector/restore_sequence.h"
#include "run/run_driver.h"

void RestorePrologue() { StepNotBuiltYet("RestorePrologue"); }
