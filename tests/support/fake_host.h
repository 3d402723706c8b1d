// A host for in-process runs: in-memory files, a scripted console, a memory
// bound and injectable read and write faults. ExitProgram returns here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct File {
    std::vector<std::uint8_t> data;
    bool directory = false;
    bool readOnly = false;
    bool symlink = false;  // stands for a link: never opened for writing
    bool dated = false;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

struct Host {
    std::map<std::string, File> files;  // "" is the current directory
    std::string console;                // everything written to the console
    std::string input;                  // answers, read line by line
    std::size_t inputPos = 0;
    bool inputError = false;
    std::uint32_t memoryLimit = 0xFFFFFFFFu;
    std::string selfPath;               // empty: the host cannot tell
    long long readFaultAt = -1;         // archive reads fail once this many bytes were read
    long long writeLimit = -1;          // output bytes the disk holds (a full disk)
    std::vector<std::size_t> readSizes; // the size of every read request
    std::vector<std::size_t> writeSizes;
    std::function<void(int)> beforeAnswer;  // called before each answer is read, with its number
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
