// Stand-in until the command line is read: every argument is ignored.
#include "run/run_options.h"

void ReadRunOptions() {}
void ShowUsage() {}
