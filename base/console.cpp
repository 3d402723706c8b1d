#include "base/console.h"

#include <cstring>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/host.h"

void WriteMessage(const char* text) {
    if (MessagesOff != 0 || (QuietFlag != 0 && ExitCode == 0)) return;
    HostConsoleWrite(text, std::strlen(text));
}

void WriteLine(const char* bytes, u32 count) {
    HostConsoleWrite(bytes, count);
}

bool AskYesNo() {
    if (QuietFlag != 0) return false;
    for (;;) {
        char line[100];
        int got = HostConsoleReadLine(line, sizeof line);
        if (got <= 0) {
            ExitCode = 1;
            return false;
        }
        unsigned first = static_cast<unsigned char>(line[0]);
        if (first <= 'a') first += 32;
        if (first == 'y') return true;
        if (first == 'n') return false;
        WriteMessage(Text::RespondYN);
    }
}

void ShowDecoderMessage(const char* text) {
    DecoderReported = 1;
    WriteMessage(text);
}

void ReportDecoderError(const char* text, unsigned flag) {
    DecoderReported = 1;
    WriteMessage(text);
    if (flag != 0) {
        ExitCode = 1;
        FullProgramHint = 1;
    }
}
