// Placeholder until the decoder lands: passes on and decodes nothing.
#include "lzw/lzw.h"

#include "pipeline/stages.h"

void LzwStart() { CallSlot(2); }
void LzwDecode() {}
void LzwFinish() { CallSlot(12); }
