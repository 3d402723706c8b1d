// Runs a member's stage chain as the extraction loop does: the chain of its
// method from the MethodTable, its data read from a file on the fake host by
// the program's own Refill and AdvanceInput at any load size, and a capture
// stage in slot 7 (or, behind the run-length expander, in slot 8) instead of
// the CRC and the output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/buffers.h"
#include "tests/support/archive.h"

namespace velt_test {

enum class CaptureAt {
    Expander,  // slot 7: each StagingBuffer load the decoder hands on
    Crc,       // slot 8: each OutputBuffer block the expander hands on
};

// The InputBuffer's capacity for each load, by its number from 0.
using LoadSizes = std::function<std::size_t(std::size_t load)>;
LoadSizes Every(std::size_t capacity);
// The capacities in turn, round and round; the first load holds `lead`
// bytes more, those in front of the member's data.
LoadSizes Cycle(std::vector<std::size_t> capacities, std::size_t lead = 0);

struct StagedRun {
    Bytes bytes;                     // everything the capture stage received
    std::vector<std::size_t> loads;  // the fill at each call of the capture stage
    std::size_t loadsBeforeFinish = 0;
    std::size_t passes = 0;
    std::string console;             // the fake host's, after the member
    unsigned exitCode = 0;
    unsigned hint = 0;
};

struct MemberData {
    Bytes file;             // the bytes in front, the member's data and what follows them
    std::size_t lead = 0;   // bytes in front, all in the first load
    std::size_t size = 0;   // the member's compressed size
    LoadSizes loads = Every(kFullInputCapacity);
    std::function<void(const StagedRun&)> afterPass;     // before AdvanceInput, after each pass
    std::function<void(const StagedRun&)> beforeFinish;  // after the last pass
};

// `data` as a whole member, with an end record behind it, in one load.
MemberData WholeMember(const Bytes& data);

struct StageOptions {
    int method = 10;  // 3, 8, 9 or 10
    CaptureAt capture = CaptureAt::Expander;
    std::uint16_t outputCapacity = kFullOutputCapacity;
    bool quiet = false;
    std::string password;  // as given with -g
};

class StageHarness {
public:
    // Resets the program's records and places the buffers.
    explicit StageHarness(const StageOptions& options = {});
    ~StageHarness();
    StageHarness(const StageHarness&) = delete;
    StageHarness& operator=(const StageHarness&) = delete;

    // One member, from its start chain through its passes to its finish
    // chain. The records are those the members before it left.
    StagedRun Member(const MemberData& member);

private:
    StageOptions options_;
    std::string password_;
    std::vector<std::uint8_t> staging_;  // exactly the StagingBuffer's size, so that the
    std::vector<std::uint8_t> output_;   // sanitizer sees a write past either
};

// The run of one member on a fresh harness.
StagedRun RunMember(const StageOptions& options, const MemberData& member);

}  // namespace velt_test
