// The DOS run: TESSARK.COM in the PC emulator. Not built yet.
#include "support/scenario.h"

Outcome RunDosProgram(const Scenario&)
{
    Outcome outcome;
    outcome.failure = "not available: TESSARK.COM and its emulator are not built yet";
    return outcome;
}
