// A zip writer for "Download all": stored members with their DOS date and
// time words, Zip64 fields wherever a size or an offset passes 32 bits.
// A name is UTF-8 (flag bit 11) or, kept as the archive stores it, its own
// bytes without the flag, as zip itself has it. The members' bytes are not touched: build() returns the
// parts of the file, headers as Uint8Array and each member's data as given.
(function (root) {
  "use strict";

  const LIMIT = 0xffffffff;
  const encoder = new TextEncoder();

  class Writer {
    constructor(size) {
      this.bytes = new Uint8Array(size);
      this.view = new DataView(this.bytes.buffer);
      this.at = 0;
    }
    u16(v) { this.view.setUint16(this.at, v, true); this.at += 2; return this; }
    u32(v) { this.view.setUint32(this.at, v >>> 0, true); this.at += 4; return this; }
    u64(v) { this.view.setBigUint64(this.at, BigInt(v), true); this.at += 8; return this; }
    put(b) { this.bytes.set(b, this.at); this.at += b.length; return this; }
  }

  // Now in local time as DOS words: what a file the program left undated
  // (cut short, or the run ended inside it) gets on a disk.
  function dosNow() {
    const t = new Date();
    return [((Math.max(t.getFullYear(), 1980) - 1980) << 9) | ((t.getMonth() + 1) << 5) | t.getDate(),
      (t.getHours() << 11) | (t.getMinutes() << 5) | (t.getSeconds() >> 1)];
  }

  const bytesOf = (e) => {
    const name = e.bytes || encoder.encode(e.name);
    if (!e.dir || name[name.length - 1] === 0x2f) return name;
    const withSlash = new Uint8Array(name.length + 1);
    withSlash.set(name);
    withSlash[name.length] = 0x2f;
    return withSlash;
  };
  const key = (bytes) => String.fromCharCode(...bytes);

  // Names that are still equal in the zip (two members of one path, say)
  // get " (2)", " (3)" before the extension, so that unpacking keeps every
  // one. Sets each entry's zip name; returns [{entry, from, to}] for those
  // renamed, as bytes.
  function uniqueNames(entries) {
    const taken = new Set();
    const renamed = [];
    for (const e of entries) {
      let name = bytesOf(e);
      if (taken.has(key(name))) {
        const slash = name.lastIndexOf(0x2f, name.length - 2);
        const dot = name.lastIndexOf(0x2e);
        const at = !e.dir && dot > slash + 1 ? dot : e.dir ? name.length - 1 : name.length;
        let candidate;
        for (let n = 2; taken.has(key(candidate = Uint8Array.from([...name.subarray(0, at),
          ...encoder.encode(` (${n})`), ...name.subarray(at)]))); n++);
        renamed.push({ entry: e, from: name, to: candidate });
        name = candidate;
      }
      taken.add(key(name));
      e.zipName = name;
    }
    return renamed;
  }

  // entries: {name or bytes (the stored name, no flag), dir, size, crc, date,
  // time, data}; a date of null is now. comment: text for the zip's comment.
  function build(entries, comment = "") {
    const [today, now] = dosNow();
    const parts = [];
    const central = [];
    let offset = 0;
    let zip64 = entries.length >= 0xffff;
    for (const e of entries) {
      const name = e.zipName || bytesOf(e);
      const flags = e.bytes ? 0 : 0x0800;
      const size = e.dir ? 0 : e.size;
      const date = e.date == null ? today : e.date;
      const time = e.date == null ? now : e.time;
      const crc = e.dir ? 0 : e.crc;
      const bigSize = size >= LIMIT;
      const bigOffset = offset >= LIMIT;
      const version = bigSize || bigOffset ? 45 : 20;
      const local = new Writer(30 + name.length + (bigSize ? 20 : 0));
      local.u32(0x04034b50).u16(version).u16(flags).u16(0).u16(time).u16(date).u32(crc)
        .u32(bigSize ? LIMIT : size).u32(bigSize ? LIMIT : size).u16(name.length).u16(bigSize ? 20 : 0).put(name);
      if (bigSize) local.u16(1).u16(16).u64(size).u64(size);
      parts.push(local.bytes);
      if (size > 0) parts.push(e.data);
      const extra = (bigSize ? 16 : 0) + (bigOffset ? 8 : 0);
      const head = new Writer(46 + name.length + (extra ? extra + 4 : 0));
      head.u32(0x02014b50).u16(0x0300 | version).u16(version).u16(flags).u16(0).u16(time).u16(date).u32(crc)
        .u32(bigSize ? LIMIT : size).u32(bigSize ? LIMIT : size).u16(name.length).u16(extra ? extra + 4 : 0)
        .u16(0).u16(0).u16(0).u32(e.dir ? (0o40755 << 16) | 0x10 : 0o100644 << 16)
        .u32(bigOffset ? LIMIT : offset).put(name);
      if (extra) {
        head.u16(1).u16(extra);
        if (bigSize) head.u64(size).u64(size);
        if (bigOffset) head.u64(offset);
      }
      central.push(head.bytes);
      zip64 = zip64 || bigSize || bigOffset;
      offset += local.bytes.length + size;
    }
    const centralStart = offset;
    const centralSize = central.reduce((n, c) => n + c.length, 0);
    parts.push(...central);
    zip64 = zip64 || centralStart >= LIMIT || centralSize >= LIMIT;
    if (zip64) {
      const end64 = new Writer(56 + 20);
      end64.u32(0x06064b50).u64(44).u16(0x032d).u16(45).u32(0).u32(0).u64(entries.length).u64(entries.length)
        .u64(centralSize).u64(centralStart);
      end64.u32(0x07064b50).u32(0).u64(centralStart + centralSize).u32(1);
      parts.push(end64.bytes);
    }
    // The comment's length field holds 16 bits.
    let note = encoder.encode(comment);
    if (note.length > 0xffff) {
      let cut = 0xffff;
      while ((note[cut] & 0xc0) === 0x80) cut--;
      note = note.subarray(0, cut);
    }
    const end = new Writer(22 + note.length);
    const count = zip64 ? 0xffff : entries.length;
    end.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count)
      .u32(zip64 ? LIMIT : centralSize).u32(zip64 ? LIMIT : centralStart).u16(note.length).put(note);
    parts.push(end.bytes);
    return parts;
  }

  root.VeltZip = { build, uniqueNames };
})(typeof globalThis !== "undefined" ? globalThis : self);
