// The web flavour's entry, in place of main: the page writes the command
// line into the argument room, each argument ended by a NUL, argv[0] first,
// and calls velt_run with their count. One call per instance.
#include <cstddef>
#include <cstdint>

#include "driver/velt.h"

namespace {

constexpr std::size_t kArgumentRoom = 64 * 1024;
constexpr int kMaxArguments = 256;
char ArgumentText[kArgumentRoom];
char* Arguments[kMaxArguments + 1];

}  // namespace

extern "C" {

__attribute__((export_name("velt_argument_room"))) char* ArgumentRoom() {
    return ArgumentText;
}

__attribute__((export_name("velt_argument_room_size"))) std::uint32_t ArgumentRoomSize() {
    return kArgumentRoom;
}

// Arguments that do not fit count as none: the program answers with its
// usage text.
__attribute__((export_name("velt_run"))) void Run(int argc) {
    int count = 0;
    std::size_t at = 0;
    while (count < argc && count < kMaxArguments && at < kArgumentRoom) {
        std::size_t end = at;
        while (end < kArgumentRoom && ArgumentText[end] != '\0') ++end;
        if (end == kArgumentRoom) break;
        Arguments[count++] = ArgumentText + at;
        at = end + 1;
    }
    if (count < argc) count = count > 0 ? 1 : 0;
    Arguments[count] = nullptr;
    ProgramEntry(count, Arguments);
}

}  // extern "C"
