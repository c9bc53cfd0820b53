// Hard disks on the host: none answers until disk images can be named.
#include "platform/host/host_disks.h"
#include "platform/platform.h"

int ReadHostDiskOption(HostDiskOptions&, int, char**, std::string&) { return 0; }
bool OpenHostDisks(const HostDiskOptions&, std::string&) { return true; }
void ShowHostDisks(FILE*) {}

void DiskReset(uint8_t) {}
bool DiskRead(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*) { return false; }
bool DiskWrite(uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*) { return false; }
bool DiskTestReady(uint8_t) { return false; }
