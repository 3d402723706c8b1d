// Turns a fuzz input into a run of the whole program on the fake host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The first byte chooses switches and the buffer plan:
//   bit 0 -q, bit 1 -o, bit 2 -k, bit 3 a password, bit 4 the small buffer
//   plan, bit 5 answers "y" (else "n"), bit 6 an output directory,
//   bit 7 the rest is a volume set: files separated by "\xF0VOL".
// The rest is the archive.
int RunProgram(const std::uint8_t* data, std::size_t size);

// Runs `member` as the data of a single member of `method`, with the
// switches of `control` as above.
int RunMember(std::uint8_t control, int method, const std::uint8_t* member, std::size_t size);

}  // namespace fuzz
