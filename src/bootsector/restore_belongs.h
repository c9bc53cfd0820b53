// Before a restore is confirmed: whether the saved sector belongs to the
// file system on the chosen partition.
#pragma once

// Reads the chosen partition's first sector into buffer A. When its bytes
// 3-61 (the flags byte aside) are not the saved sector's, shows how the two
// differ and asks whether to restore anyway; an unreadable sector and a "No"
// end the run.
void CheckBackupBelongs();
