// Test support for volume sets and self-extracting files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/archive.h"

namespace velt_test {

struct VolumeOptions {
    // Bytes of records each volume holds behind its volume record and table;
    // the last entry repeats.
    std::vector<std::size_t> capacities{4000};
    std::size_t firstOffset = 0;     // bytes in front of the first volume (a program)
    bool noLimitOnLast = false;      // the last volume's record says 0: read to its end
    int extraContinuations = 0;      // unused continuation records before the one that counts
    bool partDates = false;          // a split member's earlier parts carry earlier dates: days back, one a part
};

// Splits a whole archive into volumes: every header has at least one byte
// behind it on its own volume; members are split wherever a volume ends.
std::vector<Bytes> SplitVolumes(const Bytes& archive, const VolumeOptions& options = {});

struct SelfOptions {
    bool quiet = false;
    bool overwrite = false;
    std::string defaultName = "SETUP.EXE";
    std::size_t padding = 0;  // zero bytes between the program and the archive
};

// A copy of `program` whose configuration block says it is self-extracting,
// with `archive` appended at the payload offset.
Bytes MakeSelfExtracting(const Bytes& program, const Bytes& archive, const SelfOptions& options = {});

Bytes ReadBinary(const std::string& path);

}  // namespace velt_test
