// Descriptors 0, 1 and 2 are open before the program opens anything, so a
// disk opened later never becomes standard output by accident.
#pragma once

// Opens /dev/null on each of them that is closed: read-only on 0, so that
// a closed standard input is an input at its end; write-only on 1 and 2.
// False when /dev/null cannot be opened (the program must not go on).
bool OpenClosedStandardStreams();
