// Owns the run state that every layer may set: ExitCode, FullProgramHint
// and DescriptionShown. The exit and the failure forms are in base/exit.h.
#pragma once

#include "base/types.h"

extern u16 ExitCode;          // the process exit status, 0 or 1; lifts quiet mode
extern u16 FullProgramHint;   // the exit tells the user to use the full program
extern u16 DescriptionShown;  // a description stands in for the next extracting line

void ResetRunState();
