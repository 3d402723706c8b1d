// Runs the whole program in-process on one archive, under either buffer
// plan, and collects what it wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/archive.h"
#include "tests/support/fake_host.h"

namespace velt_test {

enum class Plan { Small, Full };  // 5500-byte or 20000/40000-byte buffers
inline constexpr Plan kPlans[] = {Plan::Small, Plan::Full};

inline const char* Name(Plan plan) {
    return plan == Plan::Small ? "small plan" : "full plan";
}

struct Extracted {
    int status = -1;
    std::string console;
    std::map<std::string, Bytes> files;  // every file but the archive
    std::vector<std::size_t> readSizes;
};

inline Extracted Extract(const Bytes& archive, Plan plan, const std::string& password = "") {
    fake::Host& host = fake::Fresh();
    if (plan == Plan::Small) host.memoryLimit = 72000;
    host.files["a.olm"].data = archive;
    std::vector<std::string> args;
    if (!password.empty()) args.push_back("-g" + password);
    args.push_back("a.olm");
    Extracted e;
    e.status = fake::Run(args);
    e.console = host.console;
    e.readSizes = host.readSizes;
    for (const auto& [name, file] : host.files) {
        if (name != "a.olm" && !file.directory) e.files[name] = file.data;
    }
    return e;
}

}  // namespace velt_test
