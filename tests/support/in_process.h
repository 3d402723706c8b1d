// Runs the whole program in-process on the fake host, under either buffer
// plan, and collects what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/archive.h"
#include "tests/support/fake_host.h"

namespace velt_test {

enum class Plan { Small, Full };  // 5500-byte or 20000/40000-byte buffers
// The least memory bound that runs: the small buffers behind the head of a
// program file on a pipe (64 KiB and the 28 bytes a last head needs).
inline constexpr std::uint32_t kSmallPlanLimit = 137568;
inline constexpr Plan kPlans[] = {Plan::Small, Plan::Full};

inline const char* Name(Plan plan) {
    return plan == Plan::Small ? "small plan" : "full plan";
}

struct Extracted {
    int status = -1;
    std::string console;
    std::map<std::string, Bytes> files;  // every file made, by path
    std::vector<std::size_t> readSizes;
    std::vector<std::size_t> writeSizes;
};

// `inputs` are the files there before the run; a directory "out" is there
// too, for runs that name it as their output path.
inline Extracted RunInProcess(const std::map<std::string, Bytes>& inputs, Plan plan,
                              const std::vector<std::string>& args) {
    fake::Host& host = fake::Fresh();
    if (plan == Plan::Small) host.memoryLimit = kSmallPlanLimit;
    for (const auto& [name, data] : inputs) host.files[name].data = data;
    host.files["out"].directory = true;
    Extracted e;
    e.status = fake::Run(args);
    e.console = host.console;
    e.readSizes = host.readSizes;
    e.writeSizes = host.writeSizes;
    for (auto& [name, file] : host.files) {
        if (inputs.count(name) == 0 && !file.directory) e.files[name] = std::move(file.data);
    }
    return e;
}

// One archive, a.olm.
inline Extracted Extract(const Bytes& archive, Plan plan, const std::vector<std::string>& args = {"a.olm"}) {
    return RunInProcess({{"a.olm", archive}}, plan, args);
}

}  // namespace velt_test
