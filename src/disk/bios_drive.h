// The BIOS drive of a hard disk and the reset before a transfer: what the
// disk files that reach the BIOS share.
#pragma once

#include <stdint.h>
#include "dialogue/run_state.h"
#include "platform/platform.h"

// Hard disk n is BIOS drive 80h + n. The drive is one byte, so only the
// numbers below 128 have one: from 128 on the sum would wrap to a diskette
// drive (128 gives 00h), and such a number is a hard disk that is not there.
inline bool HasBiosDrive(uint8_t hardDisk) { return hardDisk < 0x80; }
inline uint8_t BiosDrive(uint8_t hardDisk) { return static_cast<uint8_t>(0x80 + hardDisk); }

// A reset before each transfer puts a controller that an earlier program
// left in a bad state back to a known one; -NORESET leaves it out for the
// BIOSes that mishandle it. Its own result is of no interest.
inline void ResetBeforeTransfer(uint8_t drive)
{
    if (!RunOptions.noReset)
        DiskReset(drive);
}
