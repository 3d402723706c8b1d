// velt-sfx: makes a self-extracting copy of the program. The copy is the
// program with its configuration block set (self-extracting, where the
// archive starts, the quiet and overwrite defaults, its own name) and the
// archive's first volume behind it; a set's later volumes are copied beside
// it under the names the copy looks for.
//
//   velt-sfx [-q] [-o] PROGRAM ARCHIVE OUT
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kUsage[] =
    "Usage: velt-sfx [-q] [-o] PROGRAM ARCHIVE OUT\n"
    "Makes OUT: PROGRAM (velt) with the first volume of ARCHIVE behind it, which\n"
    "extracts itself when run. The later volumes of a set are copied beside OUT\n"
    "under the names OUT looks for (OUT2.olm, OUT3.olm, ...).\n"
    "  -q  OUT is quiet unless something fails, as with velt -q\n"
    "  -o  OUT overwrites existing files without asking, as with velt -o\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The block as the program ships it: "{", nine zero bytes, "}", the name "velt".
constexpr std::uint8_t kPristineBlock[] = {'{', 0, 0, 0, 0, 0, 0, 0, 0, 0, '}', 'v', 'e', 'l', 't', 0};
constexpr std::size_t kQuietDefault = 1;
constexpr std::size_t kOverwriteDefault = 2;
constexpr std::size_t kSelfExtractFlag = 3;
constexpr std::size_t kPayloadOffset = 4;
constexpr std::size_t kDefaultSelfName = 11;
constexpr std::size_t kDefaultSelfNameRoom = 73;

constexpr std::uint8_t kMarker = 0x1A;
constexpr std::uint8_t kVolumeMethod = 32;
constexpr std::size_t kRecordHeadSize = 29;
constexpr std::size_t kLimitAt = 25;  // the volume record's limit: where its file's data end
constexpr std::size_t kMaxNamePart = 8;

// Files made so far: taken away again when a later step fails.
std::vector<std::string> Made;

[[noreturn]] void Fail(const std::string& why) {
    for (const std::string& path : Made) unlink(path.c_str());
    std::fprintf(stderr, "velt-sfx: %s\n", why.c_str());
    std::exit(1);
}

std::string Reason() {
    return std::strerror(errno);
}

int OpenToRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path + ": " + Reason());
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail(path + " is not a regular file");
    }
    return fd;
}

// Reads up to `limit` bytes: fewer only where the file ends.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* into, std::size_t limit) {
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t got = read(fd, into + done, limit - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("cannot read " + path + ": " + Reason());
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The file's first `limit` bytes (all of it when it is shorter).
Bytes ReadStart(const std::string& path, std::size_t limit) {
    const int fd = OpenToRead(path);
    Bytes bytes(limit);
    bytes.resize(ReadUpTo(fd, path, bytes.data(), limit));
    close(fd);
    return bytes;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

void WriteAll(int fd, const std::string& path, const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) Fail("cannot write " + path + ": " + (put < 0 ? Reason() : std::string("the disk is full")));
        done += static_cast<std::size_t>(put);
    }
}

// Makes `path` (never over a file that is there) from `head`, then the
// bytes of `source` from `skip` on, copied a piece at a time: an archive
// needs no room in memory.
void Make(const std::string& path, const Bytes& head, const std::string& source, std::size_t skip, mode_t mode) {
    const int in = OpenToRead(source);
    if (lseek(in, static_cast<off_t>(skip), SEEK_SET) < 0) Fail("cannot read " + source + ": " + Reason());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) Fail("cannot create " + path + ": " + Reason());
    Made.push_back(path);
    WriteAll(fd, path, head.data(), head.size());
    static std::uint8_t piece[1 << 16];
    for (;;) {
        const std::size_t got = ReadUpTo(in, source, piece, sizeof piece);
        if (got == 0) break;
        WriteAll(fd, path, piece, got);
    }
    close(in);
    if (close(fd) != 0) Fail("cannot write " + path + ": " + Reason());
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The path itself, or as the program opens a volume: the one entry of its
// directory that matches it ignoring ASCII case. Empty when there is none.
std::string FindVolume(const std::string& path) {
    if (Exists(path)) return path;
    const std::string directory = DirectoryOf(path);
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::string();
    const std::string name = FileNameOf(path);
    std::string found;
    int matches = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (SameIgnoringCase(entry->d_name, name)) {
            found = directory + entry->d_name;
            ++matches;
        }
    }
    closedir(dir);
    return matches == 1 ? found : std::string();
}

// The names of a set's later volumes, made as the program makes them: the
// number written where the extension starts (or at the end), then the
// extension; the file name part kept to 8 characters by dropping its first
// ones. A ":" behind the last "." leaves the name as it is.
class VolumeNames {
public:
    VolumeNames(const std::string& first, const std::string& extension, bool keepExtension) : extension_(extension) {
        std::size_t base = 0, dot = std::string::npos;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] == '.') {
                dot = i;
            } else if (first[i] == '/') {
                dot = std::string::npos;
                base = i + 1;
            } else if (first[i] == ':') {
                base = i + 1;
            }
        }
        const std::size_t at = dot != std::string::npos ? dot : first.size();
        if (keepExtension && dot != std::string::npos) extension_ = first.substr(dot);
        shortens_ = at >= base;
        head_ = first.substr(0, shortens_ ? base : at);
        stem_ = shortens_ ? first.substr(base, at - base) : std::string();
    }

    std::string Name(unsigned number) {
        const std::string digits = std::to_string(number);
        if (shortens_ && stem_.size() + digits.size() > kMaxNamePart) {
            stem_.erase(0, stem_.size() + digits.size() - kMaxNamePart);
        }
        return head_ + stem_ + digits + extension_;
    }

private:
    std::string head_;  // everything before the file name part (or before the digits)
    std::string stem_;  // the file name part before the digits
    std::string extension_;
    bool shortens_ = true;
};

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The volume record a set's file starts with, and its number; 0 when the
// file does not start with one.
unsigned VolumeNumberOf(const Bytes& file) {
    if (file.size() < kRecordHeadSize || file[0] != kMarker || file[1] != kVolumeMethod) return 0;
    unsigned number = 0;
    for (std::size_t i = 2; i < 15 && file[i] != 0; ++i) {
        if (file[i] < '0' || file[i] > '9' || number > 65535) return 0;
        number = number * 10 + (file[i] - '0');
    }
    return number;
}

std::size_t FindBlock(const Bytes& program, const std::string& name) {
    const std::uint8_t* begin = program.data();
    const std::uint8_t* end = begin + program.size();
    const std::uint8_t* found = nullptr;
    for (const std::uint8_t* at = begin; end - at >= static_cast<std::ptrdiff_t>(sizeof kPristineBlock); ++at) {
        if (std::memcmp(at, kPristineBlock, sizeof kPristineBlock) != 0) continue;
        if (found != nullptr) Fail(name + " holds more than one self-extract block: give the velt program itself");
        found = at;
    }
    if (found == nullptr) {
        Fail(name + " has no self-extract block to set (a self-extracting copy has it set already): give the velt "
                    "program itself");
    }
    if (static_cast<std::size_t>(end - found) < kDefaultSelfName + kDefaultSelfNameRoom) {
        Fail(name + " has no self-extract block to set: give the velt program itself");
    }
    return static_cast<std::size_t>(found - begin);
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false, overwrite = false;
    std::vector<std::string> names;
    bool switches = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (switches && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (switches && arg == "--version") {
            std::puts("velt-sfx " VELT_VERSION);
            return 0;
        }
        if (switches && arg == "--") {
            switches = false;
        } else if (switches && arg.size() > 1 && arg[0] == '-') {
            for (std::size_t j = 1; j < arg.size(); ++j) {
                if (arg[j] == 'q') {
                    quiet = true;
                } else if (arg[j] == 'o') {
                    overwrite = true;
                } else {
                    std::fprintf(stderr, "velt-sfx: unknown switch -%c\n%s", arg[j], kUsage);
                    return 1;
                }
            }
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 3) {
        std::fprintf(stderr, "velt-sfx: %s\n%s", names.size() < 3 ? "too few names" : "too many names", kUsage);
        return 1;
    }
    const std::string& programName = names[0];
    const std::string& archiveName = names[1];
    const std::string& out = names[2];

    // The copy skips to its archive by a 16-bit offset.
    Bytes program = ReadStart(programName, 0x10000);
    if (program.size() > 0xFFFF) {
        struct stat st;
        const long long size = stat(programName.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0x10000;
        Fail(programName + " is " + std::to_string(size) +
             " bytes: the archive must start within the first 65535 bytes of a self-extracting file");
    }
    const std::size_t block = FindBlock(program, programName);
    const std::uint16_t offset = static_cast<std::uint16_t>(program.size());

    // Its first record; the rest is copied as it is.
    Bytes archive = ReadStart(archiveName, kRecordHeadSize);
    if (archive.size() < 2 || archive[0] != kMarker) {
        Fail(archiveName + " does not start with an archive record: give the archive itself (the first volume of a set)");
    }
    const unsigned volume = VolumeNumberOf(archive);
    if (archive[1] == kVolumeMethod && volume != 1) {
        Fail(archiveName + " is not the first volume of its set");
    }

    // A set's later volumes: the program's names, one after another, until
    // one is missing. Each must be the volume its name says.
    std::vector<std::string> later;
    if (volume == 1) {
        // The first volume's limit counts from its file's start, which now
        // lies behind the program.
        const std::uint32_t limit = Le32(archive, kLimitAt);
        if (limit != 0) {
            if (limit > 0xFFFFFFFFu - offset) Fail(archiveName + ": its volume limit leaves no room for the program");
            PutLe32(archive, kLimitAt, limit + offset);
        }
        VolumeNames inputs(archiveName, ".olm", true);
        for (unsigned number = 2; number <= 65535; ++number) {
            const std::string wanted = inputs.Name(number);
            const std::string path = FindVolume(wanted);
            if (path.empty()) break;
            if (VolumeNumberOf(ReadStart(path, kRecordHeadSize)) != number) {
                Fail(path + " is not volume " + std::to_string(number) + " of the set");
            }
            later.push_back(path);
        }
    }

    // Nothing is replaced: every name is checked before the first is made.
    // The copy names its volumes from its own file name, with ".olm".
    std::vector<std::string> outputs{out};
    VolumeNames outNames(out, ".olm", false);
    for (std::size_t i = 0; i < later.size(); ++i) outputs.push_back(outNames.Name(static_cast<unsigned>(i + 2)));
    for (const std::string& path : outputs) {
        if (Exists(path)) Fail(path + " exists: velt-sfx replaces no file");
    }

    program[block + kQuietDefault] = quiet ? 1 : 0;
    program[block + kOverwriteDefault] = overwrite ? 1 : 0;
    program[block + kSelfExtractFlag] = 1;
    program[block + kPayloadOffset] = static_cast<std::uint8_t>(offset & 0xFF);
    program[block + kPayloadOffset + 1] = static_cast<std::uint8_t>(offset >> 8);
    // The name the copy opens where it cannot find its own path.
    const std::string own = FileNameOf(out);
    if (own.size() < kDefaultSelfNameRoom) {
        std::memset(program.data() + block + kDefaultSelfName, 0, kDefaultSelfNameRoom);
        std::memcpy(program.data() + block + kDefaultSelfName, own.data(), own.size());
    }
    program.insert(program.end(), archive.begin(), archive.end());

    // Less the umask, as any new file.
    Make(out, program, archiveName, archive.size(), 0777);
    for (std::size_t i = 0; i < later.size(); ++i) Make(outputs[i + 1], Bytes(), later[i], 0, 0666);
    return 0;
}
