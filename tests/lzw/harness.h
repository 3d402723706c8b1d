// Drives the decoder's three stages directly: each pass sets the InputBuffer
// and the remaining count as AdvanceInput leaves them, and a capture stage in
// slot 7 takes every StagingBuffer load.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lzw/lzw.h"
#include "tests/support/archive.h"

namespace velt_test {

struct Decoded {
    Bytes out;
    std::vector<std::size_t> loads;  // the fill at each call of slot 7
    std::string console;
    LzwStateRecord state{};          // after the last pass
    unsigned exitCode = 0;
    unsigned hint = 0;
};

class LzwHarness {
public:
    // A fresh program state; quiet sets the quiet flag.
    explicit LzwHarness(bool quiet = false);
    // LzwStart for a member of method 9 (presetBits 13) or 8 (0).
    void Start(int presetBits);
    // One pass over `chunk`, with `remaining` member bytes from its start
    // on; `after` lies behind the chunk in the buffer (the next record's
    // bytes on the member's last pass).
    void Pass(const Bytes& chunk, std::size_t remaining, const Bytes& after = {});
    // Every pass of `data`, sized by `nextPiece` (called with the bytes
    // left; at least one pass even for empty data).
    void Passes(const Bytes& data, const std::function<std::size_t(std::size_t)>& nextPiece);
    Decoded Finish();

    const Bytes& out() const;

private:
    std::vector<std::uint8_t> buffer_;
};

// A whole member: started, fed in passes of the sizes in `pattern` (cycled;
// empty means passes of up to 20000 bytes), finished.
Decoded DecodeMember(const Bytes& data, int presetBits, const std::vector<std::size_t>& pattern = {},
                     bool quiet = false);

// The StagingBuffer loads that strings of these lengths make, by the rule
// that a string goes in only while fill + length + 1 stays below 20000.
std::vector<std::size_t> ExpectedLoads(const std::vector<std::size_t>& stringLengths);

}  // namespace velt_test
