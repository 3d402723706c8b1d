#include "tests/lzw/real_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/require.h"
#include "tests/support/test_data.h"

namespace velt_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCompress = "compress";

// Appends whole regular files from the directories, in name order, until
// `out` holds `size` bytes.
void AppendFiles(Bytes& out, std::size_t size, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (out.size() >= size) break;
        std::error_code ec;
        // symlink_status does not follow a link in the last path component, so such links are
        // skipped. A path that does not exist, such as a directory without the wanted file, is
        // skipped here too.
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
        std::ifstream in(path, std::ios::binary);
        out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

std::vector<std::string> Listing(const std::string& dir, const std::string& below = "") {
    std::vector<std::string> paths;
    std::error_code ec;
    // A missing directory sets ec and yields an empty list; an error midway ends the loop and
    // keeps the names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        paths.push_back(below.empty() ? it->path().string() : (it->path() / below).string());
    }
    // Directory order is unspecified; sorting keeps the choice of files stable between calls.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

std::string KindName(DataKind kind) {
    switch (kind) {
    case DataKind::Text: return "Text";
    case DataKind::English: return "English";
    case DataKind::Binary: return "Binary";
    case DataKind::Random: return "Random";
    }
    return "?";
}

Bytes RealData(DataKind kind, std::size_t size) {
    Bytes out;
    switch (kind) {
    case DataKind::Text:
        AppendFiles(out, size, Listing("/usr/share/common-licenses"));
        AppendFiles(out, size, Listing("/usr/share/doc", "copyright"));
        break;
    case DataKind::Binary: AppendFiles(out, size, Listing("/usr/bin")); break;
    case DataKind::English: break;
    case DataKind::Random: return RandomBytes(size, 20240517);
    }
    // With 600 of 1000 bytes gathered, 400 are generated; for English, which gathers nothing, all
    // of them are.
    if (out.size() < size) {
        const Bytes more = English(size - out.size(), 7);
        out.insert(out.end(), more.begin(), more.end());
    }
    // Whole files are appended, so the last one may overshoot the size.
    out.resize(size);
    return out;
}

bool HaveCompress() {
    return OnPath(kCompress);
}

std::optional<Bytes> Compress(const Bytes& data, int bits) {
    char name[] = "/tmp/velt-lzw-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return std::nullopt;
    // A short write counts as failure, so the tool never runs on truncated input.
    const bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fd);
    std::optional<Bytes> result;
    if (written) {
        const std::string command = std::string(kCompress) + " -c -b " + std::to_string(bits) + " < " + name;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            Bytes out;
            std::uint8_t block[65536];
            for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.insert(out.end(), block, block + n);
            // Status 2 only says that the output is not smaller.
            const int status = pclose(pipe);
            const bool ran = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
            // The header: a magic pair, then block mode with the maximum width.
            if (ran && out.size() >= 3 && out[0] == 0x1F && out[1] == 0x9D && out[2] == (0x80 | bits)) {
                // For bits = 16 the third header byte must be 0x80 | 16 = 0x90.
                result = Bytes(out.begin() + 3, out.end());
            }
        }
    }
    // Reached after a failed write or tool run as well, so the temporary file does not pile up.
    unlink(name);
    return result;
}

}  // namespace velt_test
