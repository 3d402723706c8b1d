#include "base/run_state.h"

u16 ExitCode;
u16 FullProgramHint;
u16 DescriptionShown;
u16 MessagesOff;
u16 DecoderReported;
CheckTally Checks;

void ResetRunState() {
    ExitCode = 0;
    FullProgramHint = 0;
    DescriptionShown = 0;
    MessagesOff = 0;
    DecoderReported = 0;
    Checks = {};
}
