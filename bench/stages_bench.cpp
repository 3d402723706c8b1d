// Micro-benchmarks of the shared stages: the CRC and the run-length
// expander, on 20 MB of text-like and random bytes, and the expander on the
// run-length stream of bench/run's corpus of code (escapes a few bytes
// apart) when bench/run has made it. Run from the repository root.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "pipeline/run_length.h"
#include "pipeline/crc16.h"
#include "pipeline/stages.h"

namespace {

// The fixed seed gives the same random bytes on each run. The text is 54 characters long, so i %
// 54 repeats it without its closing NUL.
std::vector<u8> Data(bool random) {
    std::vector<u8> d(20000000);
    std::mt19937 rng(1);
    static const char text[] = "It was the best of times, it was the worst of times.  ";
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = random ? static_cast<u8>(rng()) : static_cast<u8>(text[i % 54]);
    return d;
}

void Crc(benchmark::State& state) {
    // Built ahead of the timed loop, so the cost of the tables is not measured.
    BuildCrcTables();
    const std::vector<u8> d = Data(state.range(0) != 0);
    for (auto _ : state) {
        u16 crc = 0;
        // The 20000000 bytes split into exactly 500 blocks of 40000, so a fixed length never reads
        // past the end; another size would need a shorter last block. The CRC carries over from
        // block to block.
        for (std::size_t at = 0; at < d.size(); at += 40000) crc = Crc16(crc, d.data() + at, 40000);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
BENCHMARK(Crc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

u8 OutputStore[40000];
u8 StagingStore[20000];
// Empties the output buffer in place of writing it, so no disk time is measured.
void Drop() { OutputBuffer.fill = 0; }
void Nothing() {}

void Expand(benchmark::State& state, const std::vector<u8>& d) {
    ResetProgramState();
    OutputBuffer = {OutputStore, 40000, 0};
    StagingBuffer = {StagingStore, 20000, 0};
    CurrentDescriptor.slot[3] = Nothing;
    CurrentDescriptor.slot[8] = Drop;
    for (auto _ : state) {
        // Called once per pass and not per piece, since the pieces form one stream and a run may
        // straddle a cut.
        RunLengthStart();
        for (std::size_t at = 0; at < d.size(); at += 20000) {
            // The last piece may be short: 50000 bytes go in as 20000, 20000 and 10000.
            const std::size_t piece = std::min<std::size_t>(20000, d.size() - at);
            // This copy lies inside the timed loop and counts towards the result.
            std::copy(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + piece), StagingStore);
            StagingBuffer.fill = static_cast<u16>(piece);
            RunLengthExpand();
        }
    }
    // Counts the coded bytes read, not the expanded bytes produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void RunLength(benchmark::State& state) {
    Expand(state, Data(state.range(0) != 0));
}
BENCHMARK(RunLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RunLengthOfCode(benchmark::State& state) {
    std::ifstream in("build/bench/data/code.rle", std::ios::binary);
    const std::vector<u8> d{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened also yields an empty vector, so this one test covers both
    // cases.
    if (d.empty()) {
        state.SkipWithError("no build/bench/data/code.rle: bench/run makes it");
        return;
    }
    Expand(state, d);
}
BENCHMARK(RunLengthOfCode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
