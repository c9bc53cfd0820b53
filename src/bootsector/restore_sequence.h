// The restore prologue and the restore title line.
#pragma once

void RestorePrologue();
void ShowRestoreHeader();
