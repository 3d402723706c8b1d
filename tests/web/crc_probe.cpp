// The WebAssembly flavour's CRC-16 on its own, for crc_test.mjs: the method
// that Crc16 picks there against the tables alone, over bytes that the test
// puts into Probe.
#include "pipeline/crc16.h"

namespace {
alignas(16) u8 Probe[1 << 16];
}  // namespace

extern "C" {
__attribute__((export_name("probe_start"))) void ProbeStart() { BuildCrcTables(); }
__attribute__((export_name("probe_bytes"))) u8* ProbeBytes() { return Probe; }
__attribute__((export_name("probe_size"))) u32 ProbeSize() { return sizeof Probe; }
__attribute__((export_name("probe_crc"))) u32 ProbeCrc(u32 crc, u32 at, u32 count) {
    return at <= sizeof Probe && count <= sizeof Probe - at ? Crc16(static_cast<u16>(crc), Probe + at, count) : 0x10000;
}
__attribute__((export_name("probe_tables"))) u32 ProbeTables(u32 crc, u32 at, u32 count) {
    return at <= sizeof Probe && count <= sizeof Probe - at ? Crc16Tables(static_cast<u16>(crc), Probe + at, count)
                                                           : 0x10000;
}
}
