// The WebAssembly flavour's CRC-16 (reflected polynomial 0xA001) against a
// bitwise one: at every length up to past the point where the vector method
// takes over, at unaligned starts, from any state carried in, and run on
// across pieces.
//   node crc_test.mjs CRC_PROBE.WASM
import assert from "node:assert/strict";
import fs from "node:fs";

const probe = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(process.argv[2])), {}).exports;
probe.probe_start();
const size = probe.probe_size();
const bytes = new Uint8Array(probe.memory.buffer, probe.probe_bytes(), size);
let seed = 20261231;
for (let i = 0; i < size; i++) {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  bytes[i] = seed >>> 24;
}

function bitwise(crc, at, count) {
  for (let i = at; i < at + count; i++) {
    crc ^= bytes[i];
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

let cases = 0;
const same = (crc, at, count) => {
  const want = bitwise(crc, at, count);
  assert.equal(probe.probe_crc(crc, at, count), want, `Crc16 from ${crc.toString(16)} at ${at}, ${count} bytes`);
  assert.equal(probe.probe_tables(crc, at, count), want, `Crc16Tables from ${crc.toString(16)} at ${at}, ${count} bytes`);
  cases++;
};

// The known answer, through the same memory.
bytes.set(new TextEncoder().encode("123456789"), 0);
assert.equal(probe.probe_crc(0, 0, 9), 0xbb3d);
bytes[0] = 0x5a;
for (let count = 0; count <= 3000; count++) same((count * 40503) & 0xffff, count % 17, count);
for (const count of [4096, 4097, 20000, 40000, size - 15]) {
  for (const at of [0, 1, 7, 15]) same(0, at, Math.min(count, size - at));
  same(0xffff, 3, count);
}
// Carried on across pieces, the CRC of the whole.
for (const split of [1, 63, 64, 1023, 1024, 1025, 5000, 39999]) {
  const first = probe.probe_crc(0, 0, split);
  assert.equal(probe.probe_crc(first, split, 40000 - split), bitwise(0, 0, 40000), `split at ${split}`);
  cases++;
}
console.log(`crc_test: ${cases} cases`);
