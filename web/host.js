// The script side of the web host: the imports of velt.wasm over files that
// the caller provides. The same code serves the page's worker and node.
// One run is one fresh instance: the module keeps no state between runs.
(function (root) {
  "use strict";

  const utf8 = new TextDecoder("utf-8");
  const encoder = new TextEncoder();

  // What the program's HostExit throws through the module.
  class Exit {
    constructor(status) { this.status = status; }
  }
  const APPEARED = Symbol("appeared");

  const CRC32 = (() => {
    const table = new Int32Array(256 * 4);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c;
    }
    for (let n = 0; n < 256; n++) {
      for (let t = 1; t < 4; t++) table[t * 256 + n] = (table[(t - 1) * 256 + n] >>> 8) ^ table[table[(t - 1) * 256 + n] & 255];
    }
    return table;
  })();

  // Continues a CRC-32 (as zip stores it) over `bytes`; start with 0.
  function crc32(crc, bytes) {
    let c = ~crc;
    let i = 0;
    const n = bytes.length;
    for (; i + 4 <= n; i += 4) {
      c ^= bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24);
      c = CRC32[768 + (c & 255)] ^ CRC32[512 + ((c >>> 8) & 255)] ^ CRC32[256 + ((c >>> 16) & 255)] ^ CRC32[c >>> 24];
    }
    for (; i < n; i++) c = CRC32[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return ~c >>> 0;
  }

  function lowerAscii(text) {
    return text.replace(/[A-Z]/g, (c) => c.toLowerCase());
  }

  // The file of that name among `files`: the exact name, else the single
  // one that matches it ignoring ASCII case (two matches: none).
  function findFile(files, name) {
    const exact = files.find((f) => f.name === name);
    if (exact) return exact;
    const wanted = lowerAscii(name);
    const matches = files.filter((f) => lowerAscii(f.name) === wanted);
    return matches.length === 1 ? matches[0] : null;
  }

  // Runs the program once.
  //   module    a compiled velt.wasm
  //   args      the command line behind the program's name, as strings
  //   io.open(name, raw)       an archive file {name, size, read(offset, into) -> count,
  //                            close()?} or null; name: the entry's own
  //   io.probe(path, raw)      0 absent, 1 exists, 2 occupied, 3 refused (default: 1 for
  //                            paths made earlier in the run)
  //   io.create(path, raw, replace)  a sink {write(bytes) -> false on failure, close()} or null; the bytes are a
  //                            view of the module's memory, valid during the call. Not replace:
  //                            VeltHost.APPEARED when something is there since the probe
  //   io.crc                   false: no CRC-32 of the outputs (the zip writer needs it)
  //   io.totalSize             what the progress counts to (default: the opened files' sizes)
  //   io.mkdir(path, raw), io.date(sink, date, time), io.console(bytes), io.progress(done, total)
  //   io.diagnostic(text)      a "velt: ..." line, with its line end (standard error's)
  // Names come as text and as the bytes the program gave.
  // Returns {status, console, diagnostics, outputs: [{path, raw, dir, size, crc, date, time, sink}], trap}.
  function run(module, args, io) {
    let memory = null;
    const opened = [];  // archive handles: {file, furthest}
    const outputs = [];
    const made = new Set();
    const consoleParts = [];
    const diagnostics = [];
    let consoleBytes = 0;
    let totalSize = io.totalSize || 0;
    let lastProgress = 0;

    // A name as the program gives it: bytes, UTF-8 unless -e alone kept
    // what the archive stores.
    const raw = (ptr) => {
      const bytes = new Uint8Array(memory.buffer);
      let end = ptr;
      while (bytes[end] !== 0) end++;
      return bytes.slice(ptr, end);
    };
    const text = (ptr) => utf8.decode(raw(ptr));
    // Paths made in this run, by their bytes: two names that differ only in
    // bytes that are not UTF-8 are two files.
    const bytesKey = (ptr) => String.fromCharCode.apply(null, raw(ptr));
    const progress = () => {
      if (!io.progress) return;
      const now = Date.now();
      if (now - lastProgress < 100) return;
      lastProgress = now;
      let done = 0;
      for (const h of opened) done += h.furthest;
      io.progress(Math.min(done, totalSize), totalSize);
    };

    const imports = {
      velt: {
        console(ptr, count) {
          const bytes = new Uint8Array(memory.buffer, ptr, count).slice();
          consoleParts.push(bytes);
          consoleBytes += count;
          if (io.console) io.console(bytes);
        },
        diagnostic(ptr, count) {
          const line = utf8.decode(new Uint8Array(memory.buffer, ptr, count));
          diagnostics.push(line);
          if (io.diagnostic) io.diagnostic(line);
        },
        open(ptr, entryPtr, room) {
          const name = text(ptr);
          const file = io.open(name, raw(ptr));
          if (!file) return -1;
          // The entry's own name, when only a case variant of the name matched.
          const typed = name.slice(name.lastIndexOf("/") + 1);
          if (file.name !== undefined && file.name !== typed) {
            const entry = encoder.encode(file.name);
            if (entry.length < room) {
              const bytes = new Uint8Array(memory.buffer, entryPtr, room);
              bytes.set(entry);
              bytes[entry.length] = 0;
            }
          }
          // A volume opened again counts once towards the progress.
          let handle = opened.findIndex((h) => h.file === file);
          if (handle < 0) {
            handle = opened.length;
            opened.push({ file, furthest: 0 });
            if (!io.totalSize) totalSize += file.size;
          }
          return handle;
        },
        size(handle) {
          return BigInt(opened[handle].file.size);
        },
        read(handle, offset, ptr, count) {
          const h = opened[handle];
          const at = Number(offset);
          if (at >= h.file.size || count === 0) return 0;
          const got = h.file.read(at, new Uint8Array(memory.buffer, ptr, Math.min(count, h.file.size - at)));
          if (got > 0 && at + got > h.furthest) {
            h.furthest = at + got;
            progress();
          }
          return got;
        },
        close(handle) {
          const file = opened[handle].file;
          if (file.close) file.close();
        },
        probe(ptr) {
          const path = text(ptr);
          if (io.probe) return io.probe(path, raw(ptr));
          return made.has(bytesKey(ptr)) ? 1 : 0;
        },
        create(ptr, replace) {
          const path = text(ptr);
          const sink = io.create ? io.create(path, raw(ptr), replace !== 0) : null;
          if (sink === APPEARED) return -2;
          if (io.create && !sink) return -1;
          made.add(bytesKey(ptr));
          outputs.push({ path, raw: raw(ptr), dir: false, size: 0, crc: 0, date: null, time: null, sink, parts: sink ? null : [] });
          return outputs.length - 1;
        },
        write(handle, ptr, count) {
          const out = outputs[handle];
          const bytes = new Uint8Array(memory.buffer, ptr, count);
          out.size += count;
          if (io.crc !== false) out.crc = crc32(out.crc, bytes);
          // A sink that says false could not take them: the program's write error.
          if (out.sink) {
            if (out.sink.write(bytes) === false) return -1;
          } else {
            out.parts.push(bytes.slice());
          }
          return count;
        },
        finish(handle) {
          const out = outputs[handle];
          if (out.sink) out.sink.close();
        },
        mkdir(ptr) {
          const path = text(ptr);
          if (io.mkdir) io.mkdir(path, raw(ptr));
          if (!made.has(bytesKey(ptr))) outputs.push({ path, raw: raw(ptr), dir: true, size: 0, crc: 0, date: null, time: null });
          made.add(bytesKey(ptr));
        },
        date(handle, date, time) {
          const out = outputs[handle];
          out.date = date;
          out.time = time;
          if (io.date) io.date(out.sink, date, time);
        },
        exit(status) {
          throw new Exit(status);
        },
      },
    };

    const instance = new WebAssembly.Instance(module, imports);
    memory = instance.exports.memory;
    const room = instance.exports.velt_argument_room();
    const roomSize = instance.exports.velt_argument_room_size();
    const encoded = ["velt", ...args].map((a) => encoder.encode(a));
    const need = encoded.reduce((n, a) => n + a.length + 1, 0);
    if (need > roomSize) throw new Error("command line too long");
    const view = new Uint8Array(memory.buffer, room, roomSize);
    let at = 0;
    for (const a of encoded) {
      view.set(a, at);
      view[at + a.length] = 0;
      at += a.length + 1;
    }
    let status;
    let trap = null;
    try {
      instance.exports.velt_run(encoded.length);
      status = 0;
    } catch (e) {
      if (!(e instanceof Exit)) {
        trap = e;
        status = 255;
      } else {
        status = e.status;
      }
    }
    if (io.progress) {
      let done = 0;
      for (const h of opened) done += h.furthest;
      io.progress(Math.min(done, totalSize), totalSize);
    }
    const consoleOut = new Uint8Array(consoleBytes);
    let off = 0;
    for (const p of consoleParts) {
      consoleOut.set(p, off);
      off += p.length;
    }
    return { status, console: consoleOut, diagnostics, outputs, trap };
  }

  // Splits JSON Lines output into objects; lines that are not JSON are kept
  // as {text}.
  function jsonLines(bytes) {
    return utf8.decode(bytes).split("\n").filter((l) => l.trim() !== "").map((l) => {
      try { return JSON.parse(l); } catch (e) { return { text: l }; }
    });
  }

  // The first volume among dropped files: a volume record (method 32)
  // starts every later volume. Of the rest, the shortest name.
  function firstVolume(files, heads) {
    const firsts = files.filter((f, i) => !(heads[i].length >= 2 && heads[i][0] === 0x1a && heads[i][1] === 32));
    const pool = firsts.length ? firsts : files;
    return pool.slice().sort((a, b) => a.name.length - b.name.length || (a.name < b.name ? -1 : 1))[0];
  }

  root.VeltHost = { run, crc32, findFile, jsonLines, firstVolume, Exit, APPEARED };
})(typeof globalThis !== "undefined" ? globalThis : self);
