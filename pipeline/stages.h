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
void CopyToOutput();
void CopyToStaging();
void StagingToOutput();
void CrcUpdate();

void ResetPipelineState();
