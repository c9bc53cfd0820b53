// The install sequence and the final confirmation and write of both modes.
#pragma once

[[noreturn]] void InstallSequence();
[[noreturn]] void ConfirmAndWrite();
