#include "tests/support/runner.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/windows_names.h"
#include "tests/support/texts.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace velt_test {
namespace {

// In a forked writer: all of `bytes` to `fd`, or the child ends with status 1.
void WriteAllOrExit(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velt-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable copy with its own
    // terminator.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// Uses lstat so that a symbolic link is removed itself and what it points to is left alone.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken away the permissions needed to list or empty the directory.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                RemoveTree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Adds everything below root to the tree, keyed by its path relative to root. Links are recorded
// with their target text as bytes and are not followed, so a link to a parent directory cannot
// make the walk endless.
void ListInto(const std::string& root, const std::string& relative, Tree& tree) {
    std::string path = relative.empty() ? root : root + "/" + relative;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = relative.empty() ? name : relative + "/" + name;
        std::string full = root + "/" + rel;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        FileEntry entry;
        entry.mtime = st.st_mtim.tv_sec;
        entry.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            entry.symlink = true;
            char target[4096];
            ssize_t n = readlink(full.c_str(), target, sizeof target);
            // readlink adds no terminator, so the length it returns is the only bound.
            if (n > 0) entry.bytes.assign(target, static_cast<std::size_t>(n));
        } else if (S_ISDIR(st.st_mode)) {
            entry.directory = true;
        } else {
            int fd = open(full.c_str(), O_RDONLY);
            if (fd >= 0) {
                char buf[65536];
                ssize_t n;
                while ((n = read(fd, buf, sizeof buf)) > 0) entry.bytes.append(buf, static_cast<std::size_t>(n));
                close(fd);
            }
        }
        tree[rel] = entry;
        if (entry.directory) ListInto(root, rel, tree);
    }
    closedir(d);
}

// A file that cannot be opened reads as empty; a caller that must tell the two apart has to check
// for existence first.
std::string ReadAll(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

void WriteAll(const std::string& path, const char* data, std::size_t size, unsigned mode) {
    // Removing the old name first gives a new file, so a symbolic or hard link at the path is
    // replaced and its target keeps its bytes.
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) throw std::runtime_error("short write " + path);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    // Set on the open file at the end: the umask does not apply to fchmod, and a read-only mode
    // cannot hinder the writes.
    fchmod(fd, mode);
    close(fd);
}

// rchar of /proc/PID/io: the bytes the process's read calls returned.
long long ReadCharsCount(pid_t pid) {
    const std::string text = ReadAll("/proc/" + std::to_string(pid) + "/io");
    const std::size_t at = text.find("rchar: ");
    // Skips the 7 characters of "rchar: ". The result is -1 when the text has no such entry, as
    // when the file could not be read.
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 7);
}

// A program run through a launcher (VELT_TEST_LAUNCHER=wine with
// VELT_TEST_PROGRAM naming velt.exe) is the Windows program: its messages
// show Windows paths and "/" switches, which are taken back to the Linux
// program's forms here so that every expectation holds for both.
std::string Launcher() {
    const char* launcher = std::getenv("VELT_TEST_LAUNCHER");
    return launcher != nullptr ? launcher : "";
}

// Without the launcher or the program the case cannot run: it is skipped
// (CTest's status 77), or fails where every tool is required.
void RequireLauncher(const std::string& launcher, const std::string& binary) {
    const bool required = std::getenv("VELT_REQUIRE_ALL") != nullptr && std::string(std::getenv("VELT_REQUIRE_ALL")) == "1";
    const std::string probe = "command -v " + launcher + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        std::printf("missing %s: tools/setup-deps windows\n", launcher.c_str());
        std::fflush(stdout);
        std::_Exit(required ? 1 : 77);
    }
    if (access(binary.c_str(), R_OK) != 0) {
        std::printf("missing %s: tools/build windows\n", binary.c_str());
        std::fflush(stdout);
        std::_Exit(required ? 1 : 77);
    }
}

// The usage text as the Windows program shows it: each "-" that starts a
// one-letter switch is "/".
std::string WindowsUsage(const std::string& usage) {
    std::string shown = usage;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    for (std::size_t i = 1; i + 2 < shown.size(); ++i) {
        if (usage[i] == '-' && (usage[i - 1] == ' ' || usage[i - 1] == '[') && lower(usage[i + 1]) &&
            !lower(usage[i + 2])) {
            shown[i] = '/';
        }
    }
    return shown;
}

// The texts behind which the program names a path, up to the line's end.
const char* const kPathLeads[] = {"Extracting file: ", "File already exists: ", "Unable to create file: ",
                                  "Skipping existing file: ", "Please change to ", "velt: "};

std::string FromWindowsForms(std::string text) {
    const std::string windowsUsage = WindowsUsage(texts::kUsage);
    for (std::size_t at = text.find(windowsUsage); at != std::string::npos; at = text.find(windowsUsage, at + 1)) {
        text.replace(at, windowsUsage.size(), texts::kUsage);
    }
    for (const char* lead : kPathLeads) {
        for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            for (std::size_t i = at + std::strlen(lead); i < end; ++i) {
                if (text[i] == '\\') text[i] = '/';
            }
            // An absolute path was given as Z:, the drive wine maps to "/".
            const std::size_t from = at + std::strlen(lead);
            std::size_t drive = text.find("Z:/", from);
            while (drive != std::string::npos && drive < end) {
                text.erase(drive, 2);
                end -= 2;
                drive = text.find("Z:/", drive + 1);
            }
        }
    }
    // JSON Lines escape the separator: "sub\\\\A.OLM".
    for (const char* lead : {"\"archive\":\"", "not found: "}) {
        for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
            const std::size_t from = at + std::strlen(lead);
            for (std::size_t i = from; i + 1 < text.size() && text[i] != '"' && text[i] != '\n';) {
                if (text[i] == '\\' && text[i + 1] == '\\') {
                    text.replace(i, 2, "/");
                    ++i;
                } else {
                    i += text[i] == '\\' ? 2 : 1;
                }
            }
        }
    }
    return text;
}

}  // namespace

std::string VeltBinary() {
    const char* program = std::getenv("VELT_TEST_PROGRAM");
    if (program != nullptr && *program != '\0') return program;
    return UnderLauncher() ? VELT_WINDOWS_EXE : VELT_BINARY;
}

bool UnderLauncher() {
    return !Launcher().empty();
}

std::string AsWritten(const std::string& memberPath, bool storedBytes) {
    if (!UnderLauncher()) return memberPath;
    std::string written;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = std::min(memberPath.find('/', from), memberPath.size());
        std::string part = memberPath.substr(from, end - from);
        part.resize(part.size() + 1);
        const std::uint32_t length = WindowsStorableName(part.data(), static_cast<std::uint32_t>(part.size() - 1),
                                                         static_cast<std::uint32_t>(part.size()), storedBytes);
        part.resize(length);
        written += part;
        if (end == memberPath.size()) return written;
        written += '/';
        from = end + 1;
    }
}

// Gives no bytes when the program is larger than 65535 bytes, so callers must check for an empty
// result.
Bytes SelfExtractableProgram() {
    Bytes program;
    const std::string text = ReadAll(VeltBinary());
    if (text.size() <= 0xFFFF) program.assign(text.begin(), text.end());
    return program;
}

std::string RaceShim() {
    return VELT_RACE_SHIM;
}

Sandbox::Sandbox() : dir_(MakeTempDir()), scratch_(MakeTempDir()) {}

Sandbox::~Sandbox() {
    RemoveTree(dir_);
    RemoveTree(scratch_);
}

std::string Sandbox::Path(const std::string& relative) const {
    return relative.empty() ? dir_ : dir_ + "/" + relative;
}

void Sandbox::Write(const std::string& relative, const Bytes& bytes, unsigned mode) const {
    WriteAll(Path(relative), reinterpret_cast<const char*>(bytes.data()), bytes.size(), mode);
}

void Sandbox::Write(const std::string& relative, const std::string& bytes, unsigned mode) const {
    WriteAll(Path(relative), bytes.data(), bytes.size(), mode);
}

void Sandbox::MakeDir(const std::string& relative) const {
    mkdir(Path(relative).c_str(), 0755);
}

void Sandbox::Symlink(const std::string& target, const std::string& relative) const {
    // The target is stored as given, so it may be relative, dangling or outside the sandbox; only
    // the link's own path is placed inside it.
    if (symlink(target.c_str(), Path(relative).c_str()) != 0) throw std::runtime_error("symlink failed");
}

void Sandbox::HardLink(const std::string& existing, const std::string& relative) const {
    if (link(Path(existing).c_str(), Path(relative).c_str()) != 0) throw std::runtime_error("link failed");
}

void Sandbox::MakeFifo(const std::string& relative) const {
    if (mkfifo(Path(relative).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

std::string Sandbox::Read(const std::string& relative) const {
    return ReadAll(Path(relative));
}

bool Sandbox::Exists(const std::string& relative) const {
    struct stat st;
    // lstat makes a dangling symbolic link count as existing.
    return lstat(Path(relative).c_str(), &st) == 0;
}

Tree Sandbox::List(const std::string& relative) const {
    Tree tree;
    ListInto(Path(relative), "", tree);
    return tree;
}

RunResult Sandbox::Run(const std::vector<std::string>& args, const std::string& input,
                       const RunOptions& options) const {
    const std::string binary = options.binary.empty() ? VeltBinary() : options.binary;
    const std::string inPath = scratch_ + "/stdin";
    const std::string outPath = scratch_ + "/stdout";
    const std::string errPath = scratch_ + "/stderr";
    WriteAll(inPath, input.data(), input.size(), 0600);
    WriteAll(outPath, "", 0, 0600);
    WriteAll(errPath, "", 0, 0600);

    const std::string launcher = Launcher();
    if (!launcher.empty()) RequireLauncher(launcher, binary);
    std::vector<std::string> argStorage;
    if (!launcher.empty()) argStorage.push_back(launcher);
    argStorage.push_back(binary);
    for (const std::string& arg : args) {
        // "/" starts a switch on Windows: an absolute path goes by wine's drive.
        argStorage.push_back(!launcher.empty() && !arg.empty() && arg[0] == '/' && arg.size() > 1 && arg.find('/', 1) != std::string::npos
                                 ? "Z:" + arg
                                 : arg);
    }
    std::vector<char*> argv;
    for (std::string& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStorage{"TZ=" + options.timeZone};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0) envStorage.emplace_back(*e);
    }
    if (!options.preload.empty()) {
        envStorage.push_back("LD_PRELOAD=" + options.preload);
        // A sanitizer runtime wants to come first; the shim only wraps a call.
        envStorage.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    }
    if (!launcher.empty()) {
        // Wine in this build's prefix, without a display, asking for nothing
        // it would have to download (its .NET and HTML engines).
        std::erase_if(envStorage, [](const std::string& e) {
            return e.starts_with("DISPLAY=") || e.starts_with("WAYLAND_DISPLAY=");
        });
        if (std::getenv("WINEPREFIX") == nullptr) envStorage.push_back("WINEPREFIX=" VELT_WINE_PREFIX);
        if (std::getenv("WINEDLLOVERRIDES") == nullptr) envStorage.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
        if (std::getenv("WINEDEBUG") == nullptr) envStorage.push_back("WINEDEBUG=-all");
    }
    envStorage.insert(envStorage.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string cwd = Path(options.cwd);
    const std::string inputSource = options.inputFile.empty() ? inPath : Path(options.inputFile);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open(inputSource.c_str(), O_RDONLY);
        const std::string& outTarget = options.outputFile.empty() ? outPath : options.outputFile;
        int out = open(outTarget.c_str(), O_WRONLY | O_TRUNC);
        int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Only what the options give: no descriptor of the test process.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (options.noTerminal) setsid();
        if (options.inputOffset >= 0 && lseek(0, static_cast<off_t>(options.inputOffset), SEEK_SET) < 0) _exit(127);
        if (options.terminal) {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(127);
            const char* name = ptsname(master);
            setsid();
            // Opened by the session leader, it becomes the session's terminal.
            const int slave = name != nullptr ? open(name, O_RDWR) : -1;
            if (slave < 0) _exit(127);
            ioctl(slave, TIOCSCTTY, 0);
            const pid_t program = getpid();
            if (fork() == 0) {
                // The slave stays open here: with no side open, the master
                // would hang up, and the program would get SIGHUP.
                alarm(static_cast<unsigned>(options.timeoutSeconds));
                const std::string& typed = options.terminalInput;
                std::size_t done = 0;
                while (done < typed.size()) {
                    ssize_t n = write(master, typed.data() + done, typed.size() - done);
                    if (n <= 0) _exit(1);
                    done += static_cast<std::size_t>(n);
                }
                // The echo is drained until the program is gone.
                fcntl(master, F_SETFL, O_NONBLOCK);
                char sink[256];
                while (getppid() == program) {
                    while (read(master, sink, sizeof sink) > 0) {
                    }
                    usleep(5000);
                }
                _exit(0);
            }
            close(master);
            close(slave);
        }
        // A pipe at `target` that a writer process fills with the bytes.
        auto feedPipe = [](int target, const char* bytes, std::size_t size) {
            int ends[2];
            if (pipe(ends) != 0) _exit(127);
            if (fork() == 0) {
                close(ends[0]);
                std::size_t done = 0;
                while (done < size) {
                    ssize_t n = write(ends[1], bytes + done, size - done);
                    if (n <= 0) _exit(1);
                    done += static_cast<std::size_t>(n);
                }
                _exit(0);
            }
            close(ends[1]);
            if (ends[0] != target) {
                dup2(ends[0], target);
                close(ends[0]);
            }
        };
        if (options.inputIsPipe) feedPipe(0, input.data(), input.size());
        if (options.outputToHead) {
            int ends[2];
            if (pipe(ends) != 0) _exit(127);
            if (fork() == 0) {
                // The reader: one line into the output file, then gone.
                close(ends[1]);
                char c = 0;
                while (c != '\n' && read(ends[0], &c, 1) == 1) {
                    if (write(1, &c, 1) != 1) _exit(1);
                }
                _exit(0);
            }
            close(ends[0]);
            dup2(ends[1], 1);
            close(ends[1]);
        }
        if (options.pipeFd >= 0) {
            feedPipe(options.pipeFd, reinterpret_cast<const char*>(options.pipeBytes.data()), options.pipeBytes.size());
        }
        auto setLimit = [](int resource, long long value) {
            if (value < 0) return;
            struct rlimit limit;
            limit.rlim_cur = static_cast<rlim_t>(value);
            limit.rlim_max = static_cast<rlim_t>(value);
            setrlimit(resource, &limit);
        };
        if (options.fileSizeLimit >= 0) signal(SIGXFSZ, SIG_IGN);
        setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
        setLimit(RLIMIT_STACK, options.stackLimit);
        if (!options.fifo.empty() && options.fifoWriterLate) {
            if (fork() == 0) {
                alarm(static_cast<unsigned>(options.timeoutSeconds));
                usleep(200000);
                const int end = open(options.fifo.c_str(), O_WRONLY);
                if (end < 0) _exit(1);
                WriteAllOrExit(end, options.fifoBytes);
                _exit(0);
            }
        } else if (!options.fifo.empty()) {
            const int end = open(options.fifo.c_str(), O_RDWR);
            if (end < 0) _exit(127);
            if (fork() == 0) {
                WriteAllOrExit(end, options.fifoBytes);
                // A FIFO that no one holds open loses its bytes: held until
                // the program has read them.
                int waiting = 0;
                while (ioctl(end, FIONREAD, &waiting) == 0 && waiting > 0) usleep(1000);
                _exit(0);
            }
            close(end);
        }
        for (int fd : options.closedFds) close(fd);
        setLimit(RLIMIT_NOFILE, options.openFileLimit);
        if (!launcher.empty()) {
            execvpe(launcher.c_str(), argv.data(), envp.data());
        } else {
            execve(binary.c_str(), argv.data(), envp.data());
        }
        _exit(127);
    }

    RunResult result;
    int status = 0;
    const long long deadline = static_cast<long long>(std::time(nullptr)) + options.timeoutSeconds;
    for (;;) {
        // Waited for without reaping first, so that its I/O counts can still
        // be read.
        siginfo_t info{};
        const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == pid) {
            result.bytesRead = ReadCharsCount(pid);
            waitpid(pid, &status, 0);
            break;
        }
        if (waited < 0 && errno != EINTR) break;
        if (std::time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    if (!launcher.empty() && !options.windowsForms) {
        result.out = FromWindowsForms(result.out);
        result.err = FromWindowsForms(result.err);
    }
    // The launcher's reads are not the program's.
    if (!launcher.empty()) result.bytesRead = -1;
    return result;
}

// Unpacks the two DOS fields and reads them as UTC, whatever the local zone. Date 0x5821 gives
// year 44, month 1, day 1: 1 January 2024. Seconds are stored halved, so 29 means 58.
long long DosToUnix(unsigned date, unsigned time) {
    struct tm when = {};
    when.tm_year = 80 + static_cast<int>(date >> 9);
    // DOS months count from 1, those of struct tm from 0.
    when.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
    when.tm_mday = static_cast<int>(date & 31);
    when.tm_hour = static_cast<int>(time >> 11);
    when.tm_min = static_cast<int>((time >> 5) & 63);
    when.tm_sec = static_cast<int>((time & 31) * 2);
    return static_cast<long long>(timegm(&when));
}

}  // namespace velt_test
