// What a GoogleTest case needs from the machine: when it is missing the case
// is skipped with one line naming it and the command that provides it, or
// fails under VELT_REQUIRE_ALL=1, as tests/support/require-tool does for the
// tests that CTest runs as commands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace velt_test {

inline bool RequireAll() {
    const char* all = std::getenv("VELT_REQUIRE_ALL");
    return all != nullptr && std::strcmp(all, "1") == 0;
}

// Whether `name` is an executable in a directory of PATH.
inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace velt_test

// VELT_REQUIRE(present, "no compress on PATH", "tools/setup-deps test")
#define VELT_REQUIRE(present, missing, how)                                                         \
    do {                                                                                            \
        if (!(present)) {                                                                           \
            if (::velt_test::RequireAll()) {                                                        \
                FAIL() << "FAILED, VELT_REQUIRE_ALL=1 allows no skip: " << missing << " (run " << how \
                       << ")";                                                                      \
            }                                                                                       \
            GTEST_SKIP() << "skipped: " << missing << " (run " << how << ")";                      \
        }                                                                                           \
    } while (0)
