// The instruction page of an install run; returns only after "C".
#pragma once

void ShowInstructionPage();
