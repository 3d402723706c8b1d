// Owns the MethodTable: the stage chains of every method VELT decodes,
// named from the pipeline, the decoders and the output file.
#pragma once

#include "pipeline/slots.h"

// Entries 2, 3, 8, 9 and 10 hold a descriptor; the others are empty.
extern const MethodDescriptor* const MethodTable[20];

// CurrentDescriptor := the method's chains; with `discard`, output goes to
// the CRC and no further, as testing wants.
void LoadDescriptor(int method, bool discard);
