// An archive of `count` small stored members (method 2), written from the
// record layout alone: for the page's tests and bench/page_long_tasks.mjs.
// Names are F00000.TXT, F00001.TXT, ...; member i holds `i` as text and a
// line end, so sizes differ.
import fs from "node:fs";

// CRC-16, reflected polynomial 0xA001, starting at 0.
function crc16(bytes) {
  let crc = 0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

export function manyMembers(count) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    const name = Buffer.alloc(13);
    name.write(`F${String(i).padStart(5, "0")}.TXT`, "latin1");
    const data = Buffer.from(`${"member ".repeat(i % 7)}${i}\r\n`, "latin1");
    const head = Buffer.alloc(29);
    head[0] = 0x1a;
    head[1] = 2;
    name.copy(head, 2);
    head.writeUInt32LE(data.length, 15);
    head.writeUInt16LE(0x1d41, 19);  // 1994-10-01
    head.writeUInt16LE(0x6000, 21);  // 12:00:00
    head.writeUInt16LE(crc16(data), 23);
    head.writeUInt32LE(data.length, 25);
    parts.push(head, data);
  }
  parts.push(Buffer.from([0x1a, 0]));
  return Buffer.concat(parts);
}

export function writeManyMembers(file, count) {
  fs.writeFileSync(file, manyMembers(count));
}
