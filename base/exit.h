// Owns the one exit of a run and the forms in which a failure marks or ends
// the run.
#pragma once

#include "base/run_state.h"

// Ends the run with the hint line when it was asked for; never returns.
[[noreturn]] void ExitProgram();

// The archive keeps no password check, so the evidence is the members':
// at least one was checked and every one checked failed. The exit then
// says so on standard error, after everything else, and the JSON summary
// names it as the run's error.
inline constexpr char EveryMemberFailedText[] = "every member failed its check";
bool EveryMemberFailed();

// Called by ExitProgram after the hint line, however the run ends: the
// listing writes its summary there, last. Null when nothing is to be done.
extern void (*AtRunEnd)();

// Called by ExitProgram first, however the run ends: the output file takes
// the bytes it still holds back there. The output's reset sets it.
extern void (*AtRunStop)();

void ResetExit();

// Quiet mode hides a message while ExitCode is 0, so whether a failure's
// message is seen in quiet mode is decided by the order in which it sets
// ExitCode and writes; each form names its order.
enum class Hint { Without, With };  // whether the exit asks for the full program

// ExitCode := 1, then the text: shown in quiet mode too.
void ReportShown(const char* text, Hint hint = Hint::Without);
// The text, then ExitCode := 1: hidden in quiet mode.
void ReportHidden(const char* text, Hint hint = Hint::Without);
// The two pieces (a fixed text and a path), then ExitCode := 1.
void ReportHidden(const char* text, const char* then);

[[noreturn]] void FailShown(const char* text, Hint hint = Hint::Without);
[[noreturn]] void FailHidden(const char* text, Hint hint = Hint::Without);
// ExitCode := 1 and the run ends, with no message of its own.
[[noreturn]] void FailSilently(Hint hint = Hint::Without);
