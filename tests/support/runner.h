// End-to-end runs of the built program in a fresh directory: arguments and
// standard input in; stdout bytes, exit status and the files made out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/archive.h"

namespace velt_test {

std::string VeltBinary();     // the program, as this build's flavour makes it, or VELT_TEST_PROGRAM
// The program runs through VELT_TEST_LAUNCHER (wine for velt.exe).
bool UnderLauncher();
// A member's path ("/"-separated) as the program writes it: under the
// launcher, with the Windows name rule applied to each component.
std::string AsWritten(const std::string& memberPath, bool storedBytes = false);

// The program's bytes when it can carry an archive behind it (its size fits
// the 16-bit payload offset); empty for the sanitizer flavour, which is too
// large.
Bytes SelfExtractableProgram();
std::string RaceShim();       // a preload that races a hard link in, see race_shim.cpp

struct FileEntry {
    bool directory = false;
    bool symlink = false;
    std::string bytes;
    long long mtime = 0;  // seconds
    unsigned mode = 0;
};
using Tree = std::map<std::string, FileEntry>;

struct RunResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;
    bool timedOut = false;
    std::string out;  // stdout bytes
    std::string err;  // stderr bytes
    long long bytesRead = -1;  // by the program's read calls, from /proc (-1 where it cannot tell)
};

struct RunOptions {
    std::string binary;             // empty: VeltBinary()
    std::string cwd;                // relative to the sandbox
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes
    long long stackLimit = -1;      // RLIMIT_STACK in bytes
    long long openFileLimit = -1;   // RLIMIT_NOFILE
    int timeoutSeconds = 30;
    std::vector<int> closedFds;     // standard descriptors the program starts without
    std::string timeZone = "UTC";
    std::string preload;            // a shared object for LD_PRELOAD
    std::vector<std::string> environment;  // more NAME=VALUE entries
    // A FIFO in the sandbox (made beforehand) that a writer process holds
    // open from before the program starts, writing these bytes into it.
    std::string fifo;
    Bytes fifoBytes;
    // The writer starts only once the program runs, as `producer > f` does
    // behind `velt f &`: its open waits for a reader.
    bool fifoWriterLate = false;
    // Standard input is a pipe that a writer process fills with the input,
    // as from "cat A.OLM |".
    bool inputIsPipe = false;
    // A pipe at this descriptor (as a process substitution makes one, at
    // 63), filled with these bytes.
    int pipeFd = -1;
    Bytes pipeBytes;
    // The program runs in a session of its own: no controlling terminal.
    bool noTerminal = false;
    // Standard output is this file instead (/dev/full, say); `out` is empty.
    std::string outputFile;
    // Standard output is a pipe whose reader keeps its first line (in `out`)
    // and then closes it, as "| head -1" does.
    bool outputToHead = false;
    // The program runs in a session of its own whose controlling terminal
    // is a pseudo-terminal, typed into with these bytes.
    bool terminal = false;
    std::string terminalInput;
    // Standard input (the file of the input) stands at this offset when the
    // program starts, as after a read or a seek by whoever started it.
    long long inputOffset = -1;
    // Standard input is this file of the sandbox instead of the input.
    std::string inputFile;
    // Under the launcher, the output as the Windows program wrote it: its
    // paths with "\\" and its usage text with "/" switches.
    bool windowsForms = false;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& relative) const;
    void Write(const std::string& relative, const Bytes& bytes, unsigned mode = 0644) const;
    void Write(const std::string& relative, const std::string& bytes, unsigned mode = 0644) const;
    void MakeDir(const std::string& relative) const;
    void Symlink(const std::string& target, const std::string& relative) const;
    void HardLink(const std::string& existing, const std::string& relative) const;
    void MakeFifo(const std::string& relative) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // Every entry below `relative`, by path relative to it.
    Tree List(const std::string& relative = "") const;

    RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                  const RunOptions& options = {}) const;

private:
    std::string dir_;
    std::string scratch_;
};

// Seconds since the epoch of a DOS date and time read as UTC.
long long DosToUnix(unsigned date, unsigned time);

}  // namespace velt_test
