// Owns the run state that every layer may set: ExitCode, FullProgramHint,
// DescriptionShown, MessagesOff, DecoderReported and the tally of member
// checks. The exit and the failure forms are in base/exit.h.
#pragma once

#include "base/types.h"

extern u16 ExitCode;          // the process exit status, 0 or 1; lifts quiet mode
extern u16 FullProgramHint;   // the exit tells the user to use the full program
extern u16 DescriptionShown;  // a description stands in for the next extracting line
extern u16 MessagesOff;       // JSON Lines: once the arguments are read, no message is written
extern u16 DecoderReported;   // the member's decoder reported damaged data

// The members whose data were decoded to their end and checked, and those
// of them that failed (a bad CRC, or damage the decoder reported). A member
// cut short is in neither count: its check cannot tell a wrong password
// from missing bytes. The extraction loop counts; the exit judges.
struct CheckTally {
    u32 checked;
    u32 failed;
};
extern CheckTally Checks;

void ResetRunState();
