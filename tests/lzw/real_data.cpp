#include "tests/lzw/real_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velt_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCompress = "/usr/bin/compress";

// Appends whole regular files from the directories, in name order, until
// `out` holds `size` bytes.
void AppendFiles(Bytes& out, std::size_t size, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (out.size() >= size) break;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
        std::ifstream in(path, std::ios::binary);
        out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

std::vector<std::string> Listing(const std::string& dir, const std::string& below = "") {
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        paths.push_back(below.empty() ? it->path().string() : (it->path() / below).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Sentences of common words with word frequencies falling off, commas,
// capitals and line breaks: close enough to prose for a dictionary coder.
Bytes English(std::size_t size, unsigned seed) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you",
        "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will",
        "would", "who", "so", "no", "archive", "member", "program", "file", "disk", "table", "window", "code",
        "between", "through", "another", "because", "without", "following", "remains", "considered", "however"};
    constexpr std::size_t kCount = sizeof(kWords) / sizeof(kWords[0]);
    std::mt19937 rng(seed);
    Bytes out;
    std::size_t column = 0;
    bool capital = true;
    while (out.size() < size) {
        // Squaring favours the first words, as real frequencies do.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        std::string word = kWords[static_cast<std::size_t>(u * u * kCount)];
        if (capital) word[0] = static_cast<char>(word[0] - 32);
        capital = false;
        const unsigned r = rng() % 20;
        if (r == 0) {
            word += ".";
            capital = true;
        } else if (r == 1) {
            word += ",";
        }
        if (column + word.size() > 72) {
            out.push_back('\n');
            column = 0;
        } else if (column > 0) {
            out.push_back(' ');
            ++column;
        }
        out.insert(out.end(), word.begin(), word.end());
        column += word.size();
    }
    out.resize(size);
    return out;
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
    case DataKind::Random: {
        std::mt19937 rng(20240517);
        out.resize(size);
        for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
        return out;
    }
    }
    if (out.size() < size) {
        const Bytes more = English(size - out.size(), 7);
        out.insert(out.end(), more.begin(), more.end());
    }
    out.resize(size);
    return out;
}

bool HaveCompress() {
    return access(kCompress, X_OK) == 0;
}

std::optional<Bytes> Compress(const Bytes& data, int bits) {
    char name[] = "/tmp/velt-lzw-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return std::nullopt;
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
                result = Bytes(out.begin() + 3, out.end());
            }
        }
    }
    unlink(name);
    return result;
}

}  // namespace velt_test
