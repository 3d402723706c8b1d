// Owns the program's entry: start-up, the memory plan and the extraction
// loop, over every layer below.
#pragma once

// Runs the program on the host's arguments; never returns.
[[noreturn]] void ProgramEntry(int argc, char** argv);

// Puts every program-wide record back as it is when the program starts, so
// that tests and fuzzing can run the program many times in one process.
void ResetProgramState();
