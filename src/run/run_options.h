// The command line, the program's only setting.
#pragma once

// Fills RunOptions from the arguments, left to right; a help word or a
// faulty argument ends the program with exit code 0 after its message.
void ReadRunOptions();
void ShowUsage();
