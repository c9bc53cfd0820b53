// Stand-in until this step is built.
#include "bootsector/install_sequence.h"
#include "run/run_driver.h"

void ConfirmAndWrite() { StepNotBuiltYet("ConfirmAndWrite"); }
