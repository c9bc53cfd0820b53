// Read before every core source of the fuzz target (clang's -include): the
// core's program-wide variables, initialised or not, go into two sections
// of their own, which core_state.cpp puts back to their start values before
// each run. Constants stay where they are.
#pragma clang section bss = "tessark_core_bss" data = "tessark_core_data"
