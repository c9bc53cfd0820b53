// What PROBE.COM reports, and its FILE and DISKS steps on the file and disk
// services of platform.h. The steps run the same on the scripted PC, so that
// both stand-ins of DOS and the BIOS answer one table of cases.
#pragma once

#include <stdint.h>
#include "console/text.h"

// The line being reported.
extern Text ProbeOut;

// Whether argument (of length) is word.
bool ProbeIs(const char* argument, uint8_t length, const char* word);
// " name=error" (no blank first), ",count", two hex digits; the line ends
// with ProbeFlush on standard output.
void ProbeReport(const char* name, uint16_t error);
void ProbeCount(uint32_t count);
void ProbeHex(uint8_t value);
void ProbeFlush();

// The arguments from the second on, one file step each:
//   OPEN READONLY CREATE WRITE READ SIZE CLOSE DELETE FREE on BOOTSEC.ORI,
//   NEW (create BOOTSEC.NEW), RENAME (int 21h AH=56h itself, BOOTSEC.NEW
//   to BOOTSEC.ORI), REPLACE (FileReplace, the same two names);
//   each reported as name=error[,count...]. Then the line ends.
void ProbeFileSteps();

// The arguments from the second on, one BIOS disk call each on drive 80h
// unless named: READ0 READ1 (LBA 0 and 1), WRITE1, SECTOR0 and HEAD16 (reads
// outside the geometry), READ81, READY80, READY81 (each reported as
// name=1 when it went through, 0 when not), PARAMS80 and PARAMS81 (the
// drive's parameters as params80=1,heads,sectors,source given (0 or 1),
// or params80=0), RESET and RESET81 (not reported: their status is the
// call log's). Then the line ends.
void ProbeDiskSteps();

// int 21h AH=56h from `from` to `to`: 0 or the error in AX. The scripted
// PC has only FileReplace, and answers 0xFFFF.
uint16_t ProbeRename(const char* from, const char* to);
