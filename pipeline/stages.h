// Owns the stages every method shares (unscrambling, copying, the CRC) and
// their state: RunningCrc and PasswordCursor.
#pragma once

#include "base/types.h"
#include "pipeline/slots.h"

extern u16 RunningCrc;
extern u32 PasswordCursor;

void PasswordReset();
void CrcReset();
void ChainEnd();
void Unscramble();
// Slot 6 of a stored member under test: the MemberWindow goes into the CRC
// where it lies, and nowhere else.
void CrcWindow();
void StagingToOutput();
void CrcUpdate();

void ResetPipelineState();
