// --list: each named disk's partition table as the dialogue shows it, and
// what each partition's boot sector says about itself. Reads only.
#pragma once

#include <cstdio>
#include <string>

// False, with the problem, when a disk's master boot record cannot be read.
bool ListHostPartitions(FILE* out, std::string& problem);
