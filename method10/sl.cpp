// Placeholder until the decoder lands: passes on and decodes nothing.
#include "method10/sl.h"

#include "pipeline/stages.h"

void WindowStart() { CallSlot(2); }
void WindowDecode() {}
void WindowFinish() { CallSlot(12); }
