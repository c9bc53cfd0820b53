// A scenario from the fuzzer's bytes: disks with their partition tables and
// boot sectors, the files of the current directory, faults of disks and
// files, the arguments and the keys. Each choice takes the next byte (0
// once the bytes run out), and byte 0 picks the plain case, so short inputs
// are ordinary runs and the keys come last.
#pragma once

#include <cstddef>
#include <cstdint>
#include "support/scenario.h"

Scenario ScenarioFromBytes(const uint8_t* data, size_t size);

// The LBA of a CHS address as a partition entry stores it, or -1 when the
// address lies outside the geometry.
int64_t LbaOf(const DiskGeometry& geometry, uint8_t head, uint8_t sectorByte, uint8_t cylinderByte);

// Upper case ASCII; the backup file's name in any case matches it.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
