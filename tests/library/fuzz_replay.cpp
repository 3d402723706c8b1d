// Replays the library's fuzz target without libFuzzer: each file given,
// whole and cut short at a few places, under every control byte.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t cuts[] = {file.size(), file.size() / 2, file.size() / 3, 40, 29, 2};
        for (std::size_t cut : cuts) {
            if (cut > file.size()) continue;
            for (int control = 0; control < 256; ++control) {
                std::vector<std::uint8_t> input{static_cast<std::uint8_t>(control)};
                input.insert(input.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
                LLVMFuzzerTestOneInput(input.data(), input.size());
            }
        }
    }
    return 0;
}
