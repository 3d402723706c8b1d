#include "base/run_state.h"

u16 ExitCode;
u16 FullProgramHint;
u16 DescriptionShown;

void ResetRunState() {
    ExitCode = 0;
    FullProgramHint = 0;
    DescriptionShown = 0;
}
