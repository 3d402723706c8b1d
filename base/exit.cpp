/*
 * Turns failures into an exit status and an optional closing hint. The Report forms return to the
 * caller, while the Fail forms go on into ExitProgram, which writes the hint, runs the callback
 * and leaves.
 */
#include "base/exit.h"

#include "base/console.h"
#include "platform/host.h"

namespace {

void Mark(Hint hint) {
    ExitCode = 1;
    if (hint == Hint::With) FullProgramHint = 1;
}

}  // namespace

void (*AtRunEnd)();

void ExitProgram() {
    // Mark sets ExitCode along with the hint, so quiet mode lets this line through.
    if (FullProgramHint != 0) WriteMessage(Text::FullProgram);
    if (AtRunEnd != nullptr) AtRunEnd();
    HostExit(ExitCode & 0xFF);
}

void ReportShown(const char* text, Hint hint) {
    Mark(hint);
    WriteMessage(text);
}

void ReportHidden(const char* text, Hint hint) {
    WriteMessage(text);
    Mark(hint);
}

void ReportHidden(const char* text, const char* then) {
    WriteMessage(text);
    WriteMessage(then);
    Mark(Hint::Without);
}

void FailShown(const char* text, Hint hint) {
    ReportShown(text, hint);
    ExitProgram();
}

void FailHidden(const char* text, Hint hint) {
    ReportHidden(text, hint);
    ExitProgram();
}

void FailSilently(Hint hint) {
    Mark(hint);
    ExitProgram();
}

void ResetExit() {
    AtRunEnd = nullptr;
}
