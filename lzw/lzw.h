// Dynamic LZW decoding for methods 8 and 9.
#pragma once

void LzwStart();
void LzwDecode();
void LzwFinish();
