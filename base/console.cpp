#include "base/console.h"

#include <cstring>

#include "base/exit.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "platform/host.h"

namespace {

// A message longer than this is noted cut short; it is only ever a path
// behind a fixed text.
constexpr u32 kMessageRoom = 1024;

// A cause line names at most a few paths as typed.
constexpr u32 kCauseRoom = 4096;

struct ConsoleRecord {
    char lastMessage[kMessageRoom];
    u32 messageLength;
    bool midLine;  // the last byte written was not "\n"
    char cause[kCauseRoom];
    u32 causeLength;
    bool reportLost;  // standard output could not take the report: nothing more goes there
} Console;

// The usage text as the host's users type switches: each "-" that starts a
// one-letter switch shows the host's switch character.
char ShapedUsage[sizeof Text::Usage];

const char* UsageAsTyped() {
    const char lead = HostSwitchCharacter();
    if (lead == '-') return Text::Usage;
    for (std::size_t i = 0; i < sizeof Text::Usage; ++i) {
        const char c = Text::Usage[i];
        const bool starts = c == '-' && i > 0 && i + 2 < sizeof Text::Usage && (Text::Usage[i - 1] == ' ' || Text::Usage[i - 1] == '[') &&
                            Text::Usage[i + 1] >= 'a' && Text::Usage[i + 1] <= 'z' &&
                            !(Text::Usage[i + 2] >= 'a' && Text::Usage[i + 2] <= 'z');
        ShapedUsage[i] = starts ? lead : c;
    }
    return ShapedUsage;
}

// Standard output carries the listing or the test report, which the user
// asked for; extraction's messages are only a running commentary.
bool ConsoleCarriesReport() {
    return Mode != RunMode::Extract && ToStandardOutput == 0;
}

// The report is incomplete from here on, so the run fails now. A reader
// that went away (a pager, head) asked for no more and needs no word.
[[noreturn]] void LoseReport(ConsoleWrite outcome) {
    Console.reportLost = true;
    ExitCode = 1;
    if (outcome != ConsoleWrite::ReaderGone) {
        CauseBegin();
        CausePiece("cannot write the report: ");
        CausePiece(HostFailureText());
        CauseEnd();
    }
    ExitProgram();
}

void Write(const char* bytes, std::size_t count) {
    if (count == 0 || Console.reportLost) return;
    if (bytes == Text::Usage) bytes = UsageAsTyped();
    const ConsoleWrite outcome = HostConsoleWrite(bytes, count);
    Console.midLine = bytes[count - 1] != '\n';
    if (outcome != ConsoleWrite::Written && ConsoleCarriesReport()) LoseReport(outcome);
}

// "\r\nUnable..." gives true, while "\r\n" alone or a bare path gives false and is appended to the
// current message.
bool StartsMessage(const char* text) {
    if (text[0] != '\r' || text[1] != '\n') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\r' && *p != '\n') return true;
    }
    return false;  // a line end alone goes with the message before it
}

}  // namespace

void WriteMessage(const char* text) {
    // Compares addresses, not contents, so callers must pass these very arrays to keep them
    // unnoted.
    if (text != Text::Banner && text != Text::Usage && text != Text::FullProgram) {
        if (StartsMessage(text)) {
            NoteMessage(text);
        } else {
            NoteMessagePiece(text);
        }
    }
    if (MessagesOff != 0 || (QuietFlag != 0 && ExitCode == 0)) return;
    Write(text, std::strlen(text));
}

void WriteLine(const char* bytes, u32 count) {
    Write(bytes, count);
}

const char* LastMessageText() {
    return Console.lastMessage;
}

void NoteMessage(const char* text) {
    Console.messageLength = 0;
    Console.lastMessage[0] = '\0';
    NoteMessagePiece(text);
}

void NoteMessagePiece(const char* text) {
    ConsoleRecord& c = Console;
    // Stops at 1023 characters to leave room for the NUL.
    for (; *text != '\0' && c.messageLength < kMessageRoom - 1; ++text) {
        if (*text != '\r' && *text != '\n') c.lastMessage[c.messageLength++] = *text;
    }
    c.lastMessage[c.messageLength] = '\0';
}

bool ConsoleAtLineStart() {
    return !Console.midLine;
}

bool ConsoleReportLost() {
    return Console.reportLost;
}

bool AskYesNo() {
    if (QuietFlag != 0) return false;
    for (;;) {
        char line[100];
        int got = HostConsoleReadLine(line, sizeof line);
        // End of input must end the loop too, or it would ask forever.
        if (got <= 0) {
            ExitCode = 1;
            return false;
        }
        unsigned first = static_cast<unsigned char>(line[0]);
        // Folds upper case: 'Y' (89) becomes 'y' (121).
        if (first <= 'a') first += 32;
        if (first == 'y') return true;
        if (first == 'n') return false;
        WriteMessage(Text::RespondYN);
    }
}

void CauseBegin() {
    Console.causeLength = 0;
    CausePiece("velt: ");
}

void CausePiece(const char* text) {
    ConsoleRecord& c = Console;
    // One byte stays free for the line end.
    while (*text != '\0' && c.causeLength < kCauseRoom - 1) c.cause[c.causeLength++] = *text++;
}

void CauseNumber(u64 value) {
    char digits[21];
    u32 n = sizeof digits - 1;
    digits[n] = '\0';
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    CausePiece(digits + n);
}

void CauseEnd() {
    ConsoleRecord& c = Console;
    c.cause[c.causeLength++] = '\n';
    HostErrorLine(c.cause, c.causeLength);
    c.causeLength = 0;
}

void ShowDecoderMessage(const char* text) {
    DecoderReported = 1;
    WriteMessage(text);
}

void ResetConsole() {
    Console = {};
}

void ReportDecoderError(const char* text, unsigned flag) {
    DecoderReported = 1;
    WriteMessage(text);
    if (flag != 0) {
        ExitCode = 1;
        FullProgramHint = 1;
    }
}
