/*
 * Runs a member through the program's real stage chain while capture functions collect what a
 * stage hands on. The program works on global records, so the harness points those at its own
 * buffers when built and clears them when destroyed. Member loads the first input, patches a copy
 * of the method's descriptor, then alternates the Run slot with AdvanceInput until the input ends,
 * and calls Finish last. Along the way it checks that passes leave the input positions alone and
 * that both buffers end empty.
 */
#include "tests/support/stage_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/header.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "driver/methods.h"
#include "driver/scanner.h"
#include "driver/velt.h"
#include "driver/volume.h"
#include "lzw/lzw.h"
#include "pipeline/stages.h"
#include "platform/host.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_data.h"

#ifdef VELT_GUARDED_BUFFERS
#include <sanitizer/asan_interface.h>
#endif

namespace velt_test {
namespace {

// The largest value the 16-bit capacity field can hold.
constexpr std::size_t kMaxCapacity = 65535;
// Room for the largest load and the guard behind it.
alignas(64) std::uint8_t InputStore[kMaxCapacity + kInputGuardBytes];

// The capture stages take no arguments, so they find the run to fill here; it is set only while
// Member is running.
StagedRun* Current;

// Acts as the consumer of the buffer: emptying it afterwards lets the stage before it fill it
// again from the start.
void Take(DataBuffer& buffer) {
    EXPECT_LE(buffer.fill, buffer.capacity);
    Current->bytes.insert(Current->bytes.end(), buffer.bytes, buffer.bytes + buffer.fill);
    Current->loads.push_back(buffer.fill);
    buffer.fill = 0;
}

void CaptureStaging() {
    Take(StagingBuffer);
}

void CaptureOutput() {
    Take(OutputBuffer);
}

void Unguarded() {
#ifdef VELT_GUARDED_BUFFERS
    ASAN_UNPOISON_MEMORY_REGION(InputStore, sizeof InputStore);
#endif
}

// A size out of range fails the test but is clamped, so the run can go on with a usable load.
std::size_t Capacity(const LoadSizes& loads, std::size_t load) {
    const std::size_t capacity = loads(load);
    if (capacity == 0 || capacity > kMaxCapacity) ADD_FAILURE() << "no load of " << capacity << " bytes";
    return std::clamp<std::size_t>(capacity, 1, kMaxCapacity);
}

}  // namespace

LoadSizes Every(std::size_t capacity) {
    return [capacity](std::size_t) { return capacity; };
}

// Capacities of 5 and 7 with a lead of 30 give loads of 35, 7, 5, 7 and so on. The list must not
// be empty, as its size is the divisor.
LoadSizes Cycle(std::vector<std::size_t> capacities, std::size_t lead) {
    return [capacities = std::move(capacities), lead](std::size_t load) {
        return capacities[load % capacities.size()] + (load == 0 ? lead : 0);
    };
}

MemberData WholeMember(const Bytes& data) {
    MemberData member;
    member.file = Cat(data, {kMarker, 0x00});
    member.size = data.size();
    member.loads = Every(member.file.size());
    return member;
}

StageHarness::StageHarness(const StageOptions& options)
    : options_(options), staging_(kStagingCapacity), output_(options.outputCapacity) {
    fake::Fresh();
    ResetProgramState();
    QuietFlag = options.quiet ? 1 : 0;
    // Upper-cased, as the command line leaves it.
    for (char c : options.password) password_.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    // Taken only once the string is complete, because appending could move its characters.
    Password = password_.data();
    StagingBuffer = {staging_.data(), kStagingCapacity, 0};
    OutputBuffer = {output_.data(), options.outputCapacity, 0};
    Unguarded();
}

// The globals outlive the harness, so they must not keep pointing into its vectors and password.
StageHarness::~StageHarness() {
    InputBuffer = {};
    StagingBuffer = {};
    OutputBuffer = {};
    Password = nullptr;
    Unguarded();
}

StagedRun StageHarness::Member(const MemberData& member) {
    StagedRun run;
    Current = &run;
    fake::Current().files["member"].data = member.file;
    ArchiveFile = HostOpenArchive("member");

    // The load that held the member's header, as ScanRecord leaves it.
    InputBufferRecord& in = InputBuffer;
    in = {};
    in.bytes = InputStore;
    in.capacity = static_cast<std::uint16_t>(Capacity(member.loads, 0));
    GuardInput();
    Refill(ReadFor::Records);
    // The member's first byte has to be in the first load: a lead of 30 needs at least 31 valid
    // bytes. Only a lead of 0 may meet an empty load.
    if (member.lead > in.validEnd || (member.lead == in.validEnd && member.lead != 0)) {
        ADD_FAILURE() << "the first load ends before the member's data";
    }
    in.readPos = static_cast<std::uint16_t>(std::min<std::size_t>(member.lead, in.validEnd));
    in.ungarbledEnd = in.readPos;
    CurrentHeader.compressedSize = static_cast<std::uint32_t>(member.size);

    // The slots are changed in the copy, so the table's own entry stays intact for later members.
    CurrentDescriptor = *MethodTable[options_.method];
    CurrentDescriptor.slot[options_.capture == CaptureAt::Expander ? Slot::Expander : Slot::Crc] =
        options_.capture == CaptureAt::Expander ? CaptureStaging : CaptureOutput;
    CurrentDescriptor.slot[Slot::Write] = ChainEnd;
    CurrentDescriptor.slot[Slot::FinalWrite] = ChainEnd;
    LzwPresetBits = options_.method == 9 ? 13 : 0;

    CallSlot(Slot::Start);
    // Each load brings a byte of the file or ends the member.
    const std::size_t passLimit = member.file.size() + 8;
    for (;;) {
        // Copied before the pass, because the stages work on the same global record that the
        // checks below compare.
        const InputBufferRecord before = in;
        const std::uint32_t remaining = CurrentHeader.compressedSize;
        CallSlot(Slot::Run);
        ++run.passes;
        // A pass moves none of the positions; only method 10 carries bytes.
        EXPECT_EQ(in.readPos, before.readPos);
        EXPECT_EQ(in.validEnd, before.validEnd);
        EXPECT_EQ(in.ungarbledEnd, before.ungarbledEnd);
        EXPECT_EQ(CurrentHeader.compressedSize, remaining);
        if (options_.method == 10) {
            EXPECT_LE(in.carry, in.validEnd - in.readPos);
        } else {
            EXPECT_EQ(in.carry, 0);
        }
        if (member.afterPass) member.afterPass(run);
        if (run.passes > passLimit) {
            ADD_FAILURE() << "no progress after " << run.passes << " passes";
            break;
        }
        // The pass count is already raised, so after the first pass this asks for load 1; load 0
        // was read before the loop.
        std::size_t next = Capacity(member.loads, run.passes);
        // Carried bytes take up room in the next load, so it needs at least one byte more to make
        // progress. With 3 carried, a load of 3 is reported and raised to 4.
        if (next <= in.carry) {
            ADD_FAILURE() << "a load of " << next << " bytes cannot hold the " << in.carry << " carried";
            next = in.carry + 1u;
        }
        in.capacity = static_cast<std::uint16_t>(next);
        if (AdvanceInput()) break;
    }
    if (member.beforeFinish) member.beforeFinish(run);
    // Entries of loads from this index on were handed over by the finish chain rather than by a
    // pass.
    run.loadsBeforeFinish = run.loads.size();
    CallSlot(Slot::Finish);
    EXPECT_EQ(StagingBuffer.fill, 0);
    EXPECT_EQ(OutputBuffer.fill, 0);

    HostClose(ArchiveFile);
    ArchiveFile = kNoFile;
    // The run is a local of this call, so the pointer is dropped before it returns.
    Current = nullptr;
    run.console = fake::Current().console;
    run.exitCode = ExitCode;
    run.hint = FullProgramHint;
    return run;
}

StagedRun RunMember(const StageOptions& options, const MemberData& member) {
    StageHarness harness(options);
    return harness.Member(member);
}

}  // namespace velt_test
