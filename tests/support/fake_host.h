// A host for in-process runs: in-memory files, a scripted console, a memory
// bound and injectable read and write faults. ExitProgram returns here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct File {
    std::vector<std::uint8_t> data;
    bool directory = false;
    bool readOnly = false;
    bool symlink = false;  // stands for a link: never opened for writing
    bool dated = false;
    bool synthesized = false;  // made by missingFile: gone again when closed
    bool pipe = false;  // cannot seek: no size, no read at an offset
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    // A sparse archive: `holeSize` zero bytes stand before data[holeAt], in
    // no memory, so that a file may pass 4 GiB.
    std::size_t holeAt = 0;
    std::uint64_t holeSize = 0;
};

// The entry of `files` that standard input reads (a pipe unless a test
// says otherwise); absent, standard input is an empty pipe.
inline const std::string kStandardInput = "<stdin>";

struct Host {
    std::map<std::string, File> files;  // "" is the current directory
    std::string console;                // everything written to the console
    std::vector<std::size_t> consoleWrites;  // the size of every console write
    long long consoleRoom = -1;         // console bytes that go before writes fail
    bool consoleReaderGone = false;     // and then as a pipe whose reader left
    bool consoleOnStandardError = false;  // the console was moved to standard error
    std::string standardOutput;         // what was written to standard output as a member's file
    std::string standardError;          // the diagnostic lines
    std::string failureText = "No such file or directory";  // HostFailureText's words
    bool answersFromTerminal = false;   // the program asked for answers from the terminal
    bool hasTerminal = false;           // there is one: answers come from `input`
    std::string input;                  // answers, read line by line
    bool passwordTerminal = false;      // a terminal for the password prompt, which answers `password`
    std::string password;
    std::string passwordPrompt;         // what the prompt wrote on the terminal
    std::size_t inputPos = 0;
    bool inputError = false;
    std::uint32_t memoryLimit = 0xFFFFFFFFu;
    std::string selfPath;               // empty: the host cannot tell
    long long readFaultAt = -1;         // archive reads fail once this many bytes were read
    long long writeLimit = -1;          // output bytes the disk holds (a full disk)
    std::vector<std::size_t> readSizes; // the size of every read request
    std::vector<std::size_t> writeSizes;
    std::function<void(int)> beforeAnswer;  // called before each answer is read, with its number
    // Asked for an archive or volume that is not there: true when it fills
    // in the bytes of one that is, for the time it is open.
    std::function<bool(const std::string&, std::vector<std::uint8_t>&)> missingFile;
    // Volume changes only go forward: once another archive or volume file
    // has been opened, opening an earlier one aborts the process (a fuzz
    // finding). Opening the same one again, after a wrong disk, is fine.
    bool forwardOnly = false;
    std::set<std::string> opened;  // archive and volume files
    std::string lastOpened;
    int answers = 0;
};

// The host of the current run; Run() starts from the host as it stands.
Host& Current();

// Starts a fresh host (no files, empty console).
Host& Fresh();

// Runs the program in this process with the arguments (argv[0] is added)
// and returns its exit status.
int Run(const std::vector<std::string>& args);

}  // namespace fake
