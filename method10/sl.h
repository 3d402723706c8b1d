// Method 10: the sliding window and the method's stage routines.
#pragma once

void WindowStart();
void WindowDecode();
void WindowFinish();
