#include "driver/methods.h"

#include "base/header.h"
#include "driver/output.h"
#include "lzw/lzw.h"
#include "method10/sl.h"
#include "pipeline/run_length.h"
#include "pipeline/stages.h"

namespace {

constexpr MethodDescriptor kStored = {{
    PasswordReset, PassOn<Slot::DecoderStart>, PassOn<Slot::ExpanderStart>, CrcReset, ChainEnd,
    Unscramble, WriteWindow, nullptr, nullptr, nullptr,
    FlushOutput, nullptr, nullptr, nullptr, nullptr,
}};
constexpr MethodDescriptor kRunLength = {{
    PasswordReset, PassOn<Slot::DecoderStart>, RunLengthStart, CrcReset, ChainEnd,
    Unscramble, RunLengthExpandWindow, nullptr, CrcUpdate, FlushOutput,
    PassOn<Slot::Finish>, PassOn<Slot::DecoderFinish>, RunLengthFinish, PassOn<Slot::CrcFinish>, FlushOutput,
}};
constexpr MethodDescriptor kLzwRunLength = {{
    PasswordReset, LzwStart, RunLengthStart, CrcReset, ChainEnd,
    Unscramble, LzwDecode, RunLengthExpand, CrcUpdate, FlushOutput,
    PassOn<Slot::Finish>, LzwFinish, RunLengthFinish, PassOn<Slot::CrcFinish>, FlushOutput,
}};
// Without run-length expansion, StagingToOutput takes the expander's place in the data chain.
constexpr MethodDescriptor kLzw = {{
    PasswordReset, LzwStart, PassOn<Slot::ExpanderStart>, CrcReset, ChainEnd,
    Unscramble, LzwDecode, StagingToOutput, CrcUpdate, FlushOutput,
    PassOn<Slot::Finish>, LzwFinish, PassOn<Slot::ExpanderFinish>, PassOn<Slot::CrcFinish>, FlushOutput,
}};
constexpr MethodDescriptor kWindow = {{
    PasswordReset, WindowStart, RunLengthStart, CrcReset, ChainEnd,
    Unscramble, WindowDecode, RunLengthExpand, CrcUpdate, FlushOutput,
    PassOn<Slot::Finish>, WindowFinish, RunLengthFinish, PassOn<Slot::CrcFinish>, FlushOutput,
}};

}  // namespace

constexpr const MethodDescriptor* MethodTable[20] = {
    nullptr, nullptr, &kStored, &kRunLength, nullptr, nullptr, nullptr, nullptr, &kLzwRunLength, &kLzw,
    &kWindow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

// Exactly the members of the record table have a descriptor.
constexpr bool DescriptorsMatchRoles() {
    for (unsigned m = 0; m < 256; ++m) {
        const bool member = (RoleOf(m) & MethodRole::Member) != 0;
        // The bound comes first, so m = 20 to 255 never indexes the table and passes only when it
        // is no member.
        if (member != (m < 20 && MethodTable[m] != nullptr)) return false;
    }
    return true;
}
static_assert(DescriptorsMatchRoles(), "every member method has a descriptor, and only those");

}  // namespace

void LoadDescriptor(int method, bool discard) {
    CurrentDescriptor = *MethodTable[method];
    if (!discard) return;
    for (Stage& stage : CurrentDescriptor.slot) {
        if (stage == FlushOutput) stage = DiscardOutput;
        if (stage == WriteWindow) stage = CrcWindow;
    }
}
