// Owns the run state that every layer may set: ExitCode, FullProgramHint,
// DescriptionShown, MessagesOff and DecoderReported. The exit and the
// failure forms are in base/exit.h.
#pragma once

#include "base/types.h"

extern u16 ExitCode;          // the process exit status, 0 or 1; lifts quiet mode
extern u16 FullProgramHint;   // the exit tells the user to use the full program
extern u16 DescriptionShown;  // a description stands in for the next extracting line
extern u16 MessagesOff;       // JSON Lines: once the arguments are read, no message is written
extern u16 DecoderReported;   // the member's decoder reported damaged data

void ResetRunState();
