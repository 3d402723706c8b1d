// Seeded random archives for the suites that compare whole runs: members of
// every method, directories, descriptions, dates good and bad, names with
// bytes above 127.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/archive.h"

namespace velt_test {

// The same bytes for the same seed on every run.
Bytes RandomArchive(std::uint32_t seed, const std::string& password = "");

// A byte changed in each of a few places behind the first record's header.
Bytes Damaged(Bytes bytes, std::uint32_t seed);

// A DOS program file ("MZ", no record marker in its code) with the archive
// behind its `codeSize` bytes.
Bytes ProgramFileHolding(const Bytes& archive, std::size_t codeSize, std::uint32_t seed);

}  // namespace velt_test
