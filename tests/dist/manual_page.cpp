/*
 * Loads the configured roff page and picks the documented switches out of it. The scan goes line
 * by line with two flags: one holds while the OPTIONS section lasts, the other marks the line
 * after a .TP, where an item's tag stands.
 */
#include "tests/dist/manual_page.h"

#include <sstream>

#include "tests/support/volumes.h"

namespace velt_test {

std::string ManualPage() {
    const Bytes bytes = ReadBinary(VELT_MANUAL_PAGE);
    return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> DocumentedSwitches() {
    std::istringstream page(ManualPage());
    std::set<std::string> switches;
    std::string line;
    bool inOptions = false;
    bool tagNext = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            continue;
        }
        if (!inOptions) continue;
        if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
            continue;
        }
        if (!tagNext) continue;
        tagNext = false;
        // The tag's words as a reader sees them: no macro, no font changes,
        // "\-" as "-".
        std::string text;
        // A macro line such as `.B \-o` is read from its first blank on; with no blank, find gives
        // npos and the loop does not run.
        for (std::size_t i = line[0] == '.' ? line.find(' ') : 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char escape = line[++i];
                // The one-letter font name is dropped too and a blank takes its place, so
                // `\fB\-o\fR` yields the word -o.
                if (escape == 'f') {
                    ++i;
                    text += ' ';
                } else if (escape == '-') {
                    text += '-';
                }
                continue;
            }
            text += (line[i] == '"' || line[i] == ',' || line[i] == '|') ? ' ' : line[i];
        }
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            if (word[0] == '-') switches.insert(word);
        }
    }
    return switches;
}

}  // namespace velt_test
