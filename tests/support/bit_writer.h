// The one bit writer of the test streams, in either order: LZW codes go in
// least significant bit first, method-10 items most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/archive.h"

namespace velt_test {

enum class BitOrder {
    LowFirst,   // a value's bit 0 first; each byte fills from its bit 0
    HighFirst,  // a value's top bit first; each byte fills from its bit 7
};

class BitWriter {
public:
    explicit BitWriter(BitOrder order) : order_(order) {}

    // The low `count` bits of `value`, 0 to 32 of them.
    BitWriter& Put(std::uint32_t value, int count) {
        const std::uint64_t bits = value & ((std::uint64_t{1} << count) - 1);
        if (order_ == BitOrder::LowFirst) {
            pending_ |= bits << pendingCount_;
        } else {
            pending_ = pending_ << count | bits;
        }
        pendingCount_ += count;
        for (; pendingCount_ >= 8; pendingCount_ -= 8) {
            if (order_ == BitOrder::LowFirst) {
                bytes_.push_back(static_cast<std::uint8_t>(pending_));
                pending_ >>= 8;
            } else {
                bytes_.push_back(static_cast<std::uint8_t>(pending_ >> (pendingCount_ - 8)));
                pending_ &= (std::uint64_t{1} << (pendingCount_ - 8)) - 1;
            }
        }
        return *this;
    }

    BitWriter& Repeat(std::uint32_t value, int count, int times) {
        for (int i = 0; i < times; ++i) Put(value, count);
        return *this;
    }

    // Bits spelt "0" and "1", in the order the stream holds them.
    BitWriter& Put(const std::string& bits) {
        for (char c : bits) Put(c == '1' ? 1 : 0, 1);
        return *this;
    }

    std::size_t bitCount() const { return bytes_.size() * 8 + static_cast<std::size_t>(pendingCount_); }

    // The bits so far, the last byte filled up with 0 bits.
    Bytes bytes() const {
        Bytes out = bytes_;
        if (pendingCount_ > 0) {
            out.push_back(static_cast<std::uint8_t>(order_ == BitOrder::LowFirst ? pending_
                                                                                 : pending_ << (8 - pendingCount_)));
        }
        return out;
    }

private:
    BitOrder order_;
    Bytes bytes_;
    std::uint64_t pending_ = 0;  // fewer than 8 bits between calls
    int pendingCount_ = 0;
};

}  // namespace velt_test
