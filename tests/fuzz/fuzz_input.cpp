#include "tests/fuzz/fuzz_input.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "driver/command_line.h"
#include "tests/support/fake_host.h"
#include "tests/support/volume_names.h"

namespace fuzz {

// Indexed by the low four bits of the host byte, so all sixteen entries are needed. RunJob offers
// the endless volume set for entry 0 alone.
const char* const kNameShapes[16] = {
    "f.olm", "a.b:c",  "x:y",       "d.e/f",          "d/a.b:c",        "p.q.r",     "a:",   ":b.c",
    ".:",    "a.b/c:d", "dir/",     "abc.def:ghijklmnop", "longname12.x:y", "ABCDEFGHIJ", "q.r/s.t:u", "m..n",
};

namespace {

using Bytes = std::vector<std::uint8_t>;

const char kVolumeSeparator[] = "\xF0VOL";
const char kVolumeRecord[] = "\xF0VR";
const char kPattern[] = "\xF0PT";
const char kHole[] = "\xF0HOLE";
const char kCodePage[] = "\xF0" "CP";
const char kSelfExtract[] = "\xF0SX";
const char kPadding[] = "\xF0PAD";
// Every -e the program knows, then two it does not.
const char* const kAllPages[16] = {"-e437", "-e737", "-e775", "-e850", "-e852", "-e855", "-e857", "-e860",
                                   "-e861", "-e862", "-e863", "-e865", "-e866", "-e869", "-e", "-e999"};
// Padding takes a program file's archive out to the end of the first
// 64 KiB from a small input; more of it would only slow the runs.
constexpr std::size_t kMaxPadding = 1 << 17;
// Beyond these two counts a token is no longer recognised, and its bytes go into the current
// volume as plain data.
constexpr std::size_t kMaxVolumes = 12;
constexpr std::size_t kMaxPatterns = 4;
// An endless set stops here while fuzzing: more volumes find nothing new
// and cost time. The regression replay lifts the bound, so that the case
// of the last volume number stays covered.
constexpr unsigned long kFuzzedVolumes = 32;
constexpr std::uint32_t kLimitToBePatched = 0xFFFFFFFF;

// Runs on a stack of this size: a recursion that grows with the input shows
// as a stack overflow instead of passing unseen in the main stack.
constexpr std::size_t kStackSize = 1 << 20;

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds a 29-byte head: 0x1A, method, name from offset 2, size at 15, crc at 23 and limit at 25.
// Offsets 19 to 22 stay zero unless the caller fills them.
Bytes RecordHead(std::uint8_t method, const std::string& name, std::uint32_t size, std::uint16_t crc,
                 std::uint32_t limit) {
    Bytes head(29, 0);
    head[0] = 0x1A;
    head[1] = method;
    // At most 12 name bytes are copied, so offset 14 stays zero and ends the name.
    std::memcpy(head.data() + 2, name.data(), name.size() < 12 ? name.size() : 12);
    PutLe32(head, 15, size);
    head[23] = static_cast<std::uint8_t>(crc);
    head[24] = static_cast<std::uint8_t>(crc >> 8);
    PutLe32(head, 25, limit);
    return head;
}

// The volume "fN.olm" of an endless set: a continuation record that goes on
// to the next volume, and, unless bare, a skipped record to scan.
bool EndlessVolume(const std::string& path, bool bare, Bytes& into) {
    if (path.size() < 6 || path[0] != 'f' || path.compare(path.size() - 4, 4, ".olm") != 0) return false;
    // The length less five drops the "f" and ".olm": "f12.olm" has 7 characters and leaves the 2
    // digits "12".
    const std::string digits = path.substr(1, path.size() - 5);
    // Five digits at most keep stoul from overflowing, and refusing a leading zero leaves one name
    // for each number.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0') return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    const unsigned long number = std::stoul(digits);
    static const bool everyVolume = std::getenv("VELT_FUZZ_ALL_VOLUMES") != nullptr;
    if (number < 2 || number > (everyVolume ? 65535 : kFuzzedVolumes)) return false;
    const Bytes continuation = RecordHead(2, "M", 0x7FFFFFFF, 0, 0);
    const Bytes skipped = RecordHead(22, "", 0, 0, 0);
    // The size of 29 covers the continuation record that follows. The limit is the whole file: two
    // heads make 58 bytes, three make 87.
    into = RecordHead(32, digits, 29, 0, bare ? 58 : 87);
    into.insert(into.end(), continuation.begin(), continuation.end());
    if (!bare) into.insert(into.end(), skipped.begin(), skipped.end());
    return true;
}

struct Job {
    std::uint8_t control = 0;
    std::uint8_t host = 0;
    std::uint8_t modes = 0;
    std::vector<Bytes> volumes;
    std::vector<std::pair<std::size_t, std::uint64_t>> holes;  // each volume's: where, how long
    std::vector<std::string> patterns;
    int codePage = -1;        // an index of kAllPages, else byte 2's choice
    bool selfExtract = false;  // the first volume is this program, patched to extract itself
    std::uint8_t selfFlags = 0;
    std::size_t payload = 0;   // where its archive starts
    int status = 0;
};

// The configuration block as a self-extracting copy has it: quiet and
// overwrite defaults from bits 0 and 1 of `flags`.
void PatchSelfExtract(std::uint8_t flags, std::size_t payload) {
    SelfExtractBlock[SelfBlock::QuietDefault] = flags & 1;
    SelfExtractBlock[SelfBlock::OverwriteDefault] = (flags >> 1) & 1;
    SelfExtractBlock[SelfBlock::SelfExtractFlag] = 1;
    SelfExtractBlock[SelfBlock::PayloadOffset] = static_cast<std::uint8_t>(payload);
    SelfExtractBlock[SelfBlock::PayloadOffset + 1] = static_cast<std::uint8_t>(payload >> 8);
}

void RunJob(Job& job) {
    const std::uint8_t control = job.control;
    fake::Host& host = fake::Fresh();
    host.forwardOnly = true;
    if (control & 0x10) host.memoryLimit = 137568;  // the small buffer plan
    host.input = (control & 0x20) ? "y\ny\ny\ny\ny\ny\ny\ny\n" : "n\n";
    const unsigned shape = job.host & 0x0F;
    const bool self = job.selfExtract;
    const bool fromInput = (job.host & 0x80) != 0 && !self;
    // Bit 2 of the self-extract flags: the host cannot tell the program's
    // path, which is then the block's default name.
    const bool defaultSelf = self && (job.selfFlags & 4) != 0;
    const std::string typed = defaultSelf ? "velt" : kNameShapes[shape];
    if (self && !defaultSelf) host.selfPath = typed;
    if (fromInput) host.hasTerminal = (control & 0x20) != 0;
    const std::vector<std::string> names = velt_test::VolumeNames(typed, static_cast<int>(job.volumes.size()), self);
    for (std::size_t i = 0; i < job.volumes.size(); ++i) {
        fake::File& f = host.files[i == 0 && fromInput ? fake::kStandardInput : names[i]];
        f.data = job.volumes[i];
        f.pipe = fromInput || (job.host & 0x40) != 0;
        std::tie(f.holeAt, f.holeSize) = job.holes[i];
    }
    if (shape == 0 && (job.host & 0x30) != 0) {
        const bool bare = (job.host & 0x20) != 0;
        host.missingFile = [bare](const std::string& path, Bytes& into) { return EndlessVolume(path, bare, into); };
    }
    std::vector<std::string> args;
    if (control & 0x01) args.push_back("-q");
    if (control & 0x02) args.push_back("-o");
    if (control & 0x04) args.push_back("-k");
    if (control & 0x08) args.push_back("-gSecret");
    if (job.modes & 0x01) args.push_back("-l");
    if (job.modes & 0x02) args.push_back("-t");
    if (job.modes & 0x04) args.push_back("-j");
    static const char* const kPages[] = {nullptr, "-e", "-e850", "-e866"};
    const char* page = job.codePage >= 0 ? kAllPages[job.codePage] : kPages[(job.modes >> 3) & 3];
    if (page != nullptr) args.push_back(page);
    if (job.modes & 0x20) args.push_back("-n");
    if (job.modes & 0x40) args.push_back("-c");
    if (job.modes & 0x80) args.push_back("-p");
    // A self-extracting program takes no archive name.
    if (!self) args.push_back(fromInput ? "-" : typed);
    if (control & 0x40) {
        host.files["out"].directory = true;
        args.push_back("out");
    } else if (!job.patterns.empty() && (job.modes & 0x87) == 0) {
        args.push_back("");  // extraction reads a path before the patterns
    }
    args.insert(args.end(), job.patterns.begin(), job.patterns.end());
    std::uint8_t saved[kSelfBlockSize];
    for (int i = 0; i < kSelfBlockSize; ++i) saved[i] = SelfExtractBlock[i];
    if (self) PatchSelfExtract(job.selfFlags, job.payload);
    job.status = fake::Run(args);
    for (int i = 0; i < kSelfBlockSize; ++i) SelfExtractBlock[i] = saved[i];
}

// One worker thread with a small stack runs every job; starting a thread
// per input would cost more than most runs.
struct Worker {
    // The lock guards job and done. started is read and set outside it, by the thread that calls
    // Run.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    Job* job = nullptr;
    bool done = false;
    bool started = false;
} TheWorker;

void* WorkerLoop(void*) {
    Worker& w = TheWorker;
    pthread_mutex_lock(&w.lock);
    for (;;) {
        while (w.job == nullptr || w.done) pthread_cond_wait(&w.changed, &w.lock);
        // The job is used without the lock, which holds because Run keeps its caller, and so the
        // Job, waiting until done is set.
        pthread_mutex_unlock(&w.lock);
        RunJob(*w.job);
        pthread_mutex_lock(&w.lock);
        // done stays true until Run posts the next job, so the loop cannot run the same one twice.
        w.done = true;
        pthread_cond_broadcast(&w.changed);
    }
}

int Run(Job& job) {
    Worker& w = TheWorker;
    if (!w.started) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStackSize);
        pthread_t thread;
        w.started = pthread_create(&thread, &attributes, WorkerLoop, nullptr) == 0;
        pthread_attr_destroy(&attributes);
        // Without a thread the job runs on the caller's own stack, and the next call tries to
        // start one again.
        if (!w.started) {
            RunJob(job);
            return job.status;
        }
    }
    pthread_mutex_lock(&w.lock);
    w.job = &job;
    w.done = false;
    pthread_cond_broadcast(&w.changed);
    while (!w.done) pthread_cond_wait(&w.changed, &w.lock);
    // The Job belongs to the caller and may be gone after the return, so no pointer to it is kept.
    w.job = nullptr;
    pthread_mutex_unlock(&w.lock);
    return job.status;
}

// The length test comes first, so memcmp does not read past the input.
bool At(const std::uint8_t* data, std::size_t size, std::size_t i, const char* token, std::size_t length) {
    return i + length <= size && std::memcmp(data + i, token, length) == 0;
}

}  // namespace

int RunProgram(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Job job;
    job.control = data[0];
    job.host = data[1];
    job.modes = data[2];
    job.volumes.resize(1);
    job.holes.resize(1);
    // Holes only under -l alone: it passes member data by seeks, where
    // testing or extracting 4 GiB would take the run past any timeout.
    const bool holes = (job.modes & 0x03) == 0x01;
    const std::size_t hole = sizeof kHole - 1;
    // Where a volume record's limit is to be the end of its file.
    std::vector<std::pair<std::size_t, std::size_t>> patches;  // volume, offset
    const std::size_t separator = sizeof kVolumeSeparator - 1;
    const std::size_t record = sizeof kVolumeRecord - 1;
    const std::size_t pattern = sizeof kPattern - 1;
    const std::size_t codePage = sizeof kCodePage - 1;
    const std::size_t selfExtract = sizeof kSelfExtract - 1;
    const std::size_t padding = sizeof kPadding - 1;
    std::size_t padded = 0;
    for (std::size_t i = 3; i < size; ++i) {
        if (At(data, size, i, kCodePage, codePage) && i + codePage < size) {
            job.codePage = data[i + codePage] & 15;
            i += codePage;
            continue;
        }
        if (At(data, size, i, kSelfExtract, selfExtract) && i + selfExtract < size) {
            if (!job.selfExtract && job.volumes.size() == 1) {
                job.selfExtract = true;
                job.selfFlags = data[i + selfExtract];
                job.payload = job.volumes[0].size();
            }
            i += selfExtract;
            continue;
        }
        if (At(data, size, i, kPadding, padding) && i + padding + 2 < size) {
            std::size_t count = data[i + padding] | static_cast<std::size_t>(data[i + padding + 1]) << 8;
            if (count > kMaxPadding - padded) count = kMaxPadding - padded;
            job.volumes.back().insert(job.volumes.back().end(), count, data[i + padding + 2]);
            padded += count;
            i += padding + 2;
            continue;
        }
        if (job.patterns.size() < kMaxPatterns && At(data, size, i, kPattern, pattern)) {
            std::size_t end = i + pattern;
            while (end < size && data[end] != 0) ++end;
            job.patterns.emplace_back(reinterpret_cast<const char*>(data + i + pattern), end - i - pattern);
            i = end;
            continue;
        }
        if ((job.control & 0x80) && job.volumes.size() < kMaxVolumes && At(data, size, i, kVolumeSeparator, separator)) {
            job.volumes.emplace_back();
            job.holes.emplace_back();
            i += separator - 1;
            continue;
        }
        if (At(data, size, i, kHole, hole) && i + hole < size) {
            // Around 4 GiB: from 64 KiB below it to almost 1 MiB above.
            if (holes && job.holes.back().second == 0) {
                job.holes.back() = {job.volumes.back().size(), 0xFFFF0000ull + 4096ull * data[i + hole]};
            }
            i += hole;
            continue;
        }
        if (At(data, size, i, kVolumeRecord, record) && i + record < size) {
            const Bytes head = RecordHead(32, std::to_string(data[i + record]), 0, 0, kLimitToBePatched);
            patches.emplace_back(job.volumes.size() - 1, job.volumes.back().size() + 25);
            job.volumes.back().insert(job.volumes.back().end(), head.begin(), head.end());
            i += record;
            continue;
        }
        job.volumes.back().push_back(data[i]);
    }
    for (const auto& [volume, offset] : patches) {
        PutLe32(job.volumes[volume], offset, static_cast<std::uint32_t>(job.volumes[volume].size()));
    }
    return Run(job);
}

int RunMember(std::uint8_t control, int method, const std::uint8_t* member, std::size_t size) {
    Bytes archive = RecordHead(static_cast<std::uint8_t>(method), "M", static_cast<std::uint32_t>(size), 0, 0);
    const std::uint8_t dateAndTime[4] = {0x21, 0x5A, 0xCF, 0x6D};
    // Fills the four bytes that RecordHead leaves zero between size and crc.
    std::memcpy(archive.data() + 19, dateAndTime, sizeof dateAndTime);
    archive.insert(archive.end(), member, member + size);
    archive.push_back(0x1A);
    archive.push_back(0);
    Job job;
    // host and modes stay 0: the archive is "f.olm", a seekable file, with no mode switches. Bit 7
    // is dropped because the member is not to be split into volumes.
    job.control = static_cast<std::uint8_t>(control & 0x7F);
    job.volumes.push_back(archive);
    job.holes.emplace_back();
    return Run(job);
}

}  // namespace fuzz
