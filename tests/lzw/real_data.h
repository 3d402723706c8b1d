// Test data of real kinds, several MB each, and the independent encoder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tests/support/archive.h"

namespace velt_test {

enum class DataKind { Text, English, Binary, Random };
std::string KindName(DataKind kind);

// `size` bytes of the kind, the same on every call: documentation texts,
// generated English-like prose, installed programs, or pseudo-random bytes.
// Texts and programs fall back on generated prose where the system has
// too few files.
Bytes RealData(DataKind kind, std::size_t size);

// True when compress (Debian's ncompress) is on PATH.
bool HaveCompress();

// `compress -c -b bits` of the data, without its 3-byte header: the same
// code stream as methods 8 and 9 carry. Nothing when the tool fails.
std::optional<Bytes> Compress(const Bytes& data, int bits);

}  // namespace velt_test
