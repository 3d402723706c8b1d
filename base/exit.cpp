#include "base/exit.h"

#include "base/console.h"
#include "base/settings.h"
#include "platform/host.h"

namespace {

void Mark(Hint hint) {
    ExitCode = 1;
    if (hint == Hint::With) FullProgramHint = 1;
}

}  // namespace

void (*AtRunEnd)();
void (*AtRunStop)();

bool EveryMemberFailed() {
    return Checks.checked != 0 && Checks.failed == Checks.checked;
}

void ExitProgram() {
    if (AtRunStop != nullptr) AtRunStop();
    if (FullProgramHint != 0) WriteMessage(Text::FullProgram);
    if (AtRunEnd != nullptr) AtRunEnd();
    // A run that lost its report ends for that alone.
    if (EveryMemberFailed() && !ConsoleReportLost()) {
        const bool password = Password != nullptr && Password[0] != '\0';
        CauseBegin();
        CausePiece(EveryMemberFailedText);
        CausePiece(password ? ": is the password right?" : ": the archive may be garbled; give its password with -g");
        CauseEnd();
    }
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
