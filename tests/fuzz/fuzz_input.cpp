#include "tests/fuzz/fuzz_input.h"

#include <cstring>

#include "tests/support/fake_host.h"

namespace fuzz {
namespace {

const char kSeparator[] = "\xF0VOL";

int Run(std::uint8_t control, const std::vector<std::vector<std::uint8_t>>& volumes) {
    fake::Host& host = fake::Fresh();
    if (control & 0x10) host.memoryLimit = 72000;
    host.input = (control & 0x20) ? "y\ny\ny\ny\ny\ny\ny\ny\n" : "n\n";
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        host.files[i == 0 ? "f.olm" : "f" + std::to_string(i + 1) + ".olm"].data = volumes[i];
    }
    std::vector<std::string> args;
    if (control & 0x01) args.push_back("-q");
    if (control & 0x02) args.push_back("-o");
    if (control & 0x04) args.push_back("-k");
    if (control & 0x08) args.push_back("-gSecret");
    args.push_back("f.olm");
    if (control & 0x40) {
        host.files["out"].directory = true;
        args.push_back("out");
    }
    return fake::Run(args);
}

}  // namespace

int RunProgram(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::vector<std::vector<std::uint8_t>> volumes(1);
    const std::size_t separator = sizeof kSeparator - 1;
    for (std::size_t i = 1; i < size; ++i) {
        if ((control & 0x80) && i + separator <= size && std::memcmp(data + i, kSeparator, separator) == 0 &&
            volumes.size() < 12) {
            volumes.emplace_back();
            i += separator - 1;
            continue;
        }
        volumes.back().push_back(data[i]);
    }
    return Run(control, volumes);
}

int RunMember(std::uint8_t control, int method, const std::uint8_t* member, std::size_t size) {
    std::vector<std::uint8_t> archive{0x1A, static_cast<std::uint8_t>(method), 'M', 0};
    archive.resize(2 + 13);
    const std::uint32_t compressed = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i) archive.push_back(static_cast<std::uint8_t>(compressed >> (8 * i)));
    const std::uint8_t rest[10] = {0x21, 0x5A, 0xCF, 0x6D, 0, 0, 0, 0, 0, 0};
    archive.insert(archive.end(), rest, rest + sizeof rest);
    archive.insert(archive.end(), member, member + size);
    archive.push_back(0x1A);
    archive.push_back(0);
    return Run(static_cast<std::uint8_t>(control & 0x7F), {archive});
}

}  // namespace fuzz
