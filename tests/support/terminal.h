// Runs the built program on a pseudo-terminal of its own, as its controlling
// terminal, and types at its password prompt.
#pragma once

#include <string>
#include <vector>

namespace velt_test {

struct TerminalRun {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;
    bool timedOut = false;
    std::string screen;      // everything the terminal showed
    bool prompted = false;   // "Password: " appeared
    bool echoOff = false;    // the terminal did not echo when the prompt appeared
    bool modesKept = false;  // the terminal's modes after the run are those before it
};

// `typed` is sent once the prompt appears (with a line end), or the
// terminal's interrupt character when `interrupt` is set. `cwd` is where the
// program runs.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const std::string& typed,
                          bool interrupt = false);

}  // namespace velt_test
