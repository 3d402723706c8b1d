// The WebAssembly flavour as a command under node, over the real file
// system with the page's host: node velt-node.mjs VELT.WASM ARGS...
// Archives are opened as the page opens them (the exact name, else the one
// entry of its directory that matches ignoring case); outputs are written as
// files and dated from the DOS words in local time. The console goes to
// standard output, diagnostic lines to standard error, and the exit status
// is the program's. With
// VELT_RUN_SECONDS=FILE, the run's CPU seconds (user and system, instance to
// exit) and then its wall-clock seconds go to FILE.
import fs from "node:fs";
import path from "node:path";
import v8 from "node:v8";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
require("./host.js");
const { run, findFile, APPEARED } = globalThis.VeltHost;

// Output files follow the POSIX host's rules: the last path component is
// never followed when it is a symbolic link, only a regular file with a
// write bit that is not an open archive or volume is ever replaced, a file
// with other hard links gets a new file under its name (the others keep
// their bytes), and nothing waits for a FIFO's reader.
const { O_RDWR, O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW, O_NONBLOCK } = fs.constants;
const NEW_FILE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
const READ_AHEAD = 256 * 1024;

// disk.writeSync: what writes to a descriptor (tests put a full disk there).
export function nodeFiles(disk = { writeSync: fs.writeSync }) {
  const archives = new Map();  // fd -> its bigint stat, while open
  const isArchive = (st) => [...archives.values()].some((a) => a.dev === st.dev && a.ino === st.ino);
  const replaceable = (st) => st.isFile() && (Number(st.mode) & 0o222) !== 0 && !isArchive(st);

  const openArchive = (name, raw) => {
    let fd;
    let entry = path.basename(name);
    try {
      fd = fs.openSync(Buffer.from(raw), "r");
    } catch (e) {
      if (e.code !== "ENOENT") return null;
      const dir = path.dirname(name);
      let entries;
      try { entries = fs.readdirSync(dir); } catch (e2) { return null; }
      const hit = findFile(entries.map((n) => ({ name: n })), path.basename(name));
      if (!hit) return null;
      try { fd = fs.openSync(path.join(dir, hit.name), "r"); } catch (e3) { return null; }
      entry = hit.name;
    }
    const st = fs.fstatSync(fd, { bigint: true });
    if (!st.isFile()) {
      fs.closeSync(fd);
      return null;
    }
    archives.set(fd, st);
    const fill = (into, offset) => {
      let got = 0;
      while (got < into.length) {
        const n = fs.readSync(fd, into, got, into.length - got, offset + got);
        if (n <= 0) break;
        got += n;
      }
      return got;
    };
    // The program reads 20,000 bytes at a time, and a call into node costs
    // about as much as copying them: the file is read ahead in pieces that
    // stay in the processor's cache.
    const ahead = Buffer.allocUnsafe(READ_AHEAD);
    let aheadFrom = 0;
    let aheadTo = 0;
    return {
      name: entry,
      size: Number(st.size),
      close() {
        archives.delete(fd);
        fs.closeSync(fd);
      },
      read(offset, into) {
        if (into.length >= READ_AHEAD) return fill(into, offset);
        if (offset < aheadFrom || offset + into.length > aheadTo) {
          aheadFrom = offset;
          aheadTo = offset + fill(ahead, offset);
        }
        const got = Math.max(0, Math.min(into.length, aheadTo - offset));
        into.set(ahead.subarray(offset - aheadFrom, offset - aheadFrom + got));
        return got;
      },
    };
  };
  const probe = (p, raw) => {
    const name = Buffer.from(raw);
    let st;
    try { st = fs.lstatSync(name, { bigint: true }); } catch (e) { return e.code === "ENOENT" ? 0 : 3; }
    if (!replaceable(st)) return 2;
    try { fs.closeSync(fs.openSync(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK)); } catch (e) { return 2; }
    return 1;
  };
  const exclusive = (name) => {
    try { return fs.openSync(name, NEW_FILE, 0o666); } catch (e) { return e.code === "EEXIST" ? APPEARED : null; }
  };
  // Opened without creating or truncating, and checked before anything
  // changes: a link, a FIFO, a device, a read-only file or the archive is
  // left as it is.
  const replace = (name) => {
    let fd;
    try { fd = fs.openSync(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK); } catch (e) {
      return e.code === "ENOENT" ? exclusive(name) : null;
    }
    try {
      const st = fs.fstatSync(fd, { bigint: true });
      if (!replaceable(st)) return null;
      if (st.nlink > 1n) {
        fs.closeSync(fd);
        fd = -1;
        fs.unlinkSync(name);
        return exclusive(name);
      }
      fs.ftruncateSync(fd, 0);
      const kept = fd;
      fd = -1;
      return kept;
    } catch (e) {
      return null;
    } finally {
      if (fd >= 0) fs.closeSync(fd);
    }
  };
  const open = new Set();
  return {
    open: openArchive,
    probe,
    create(p, raw, replacing) {
      const name = Buffer.from(raw);
      const fd = replacing ? replace(name) : exclusive(name);
      if (fd === null || fd === APPEARED) return fd;
      open.add(fd);
      return {
        fd,
        write(bytes) {
          try {
            for (let at = 0; at < bytes.length;) at += disk.writeSync(fd, bytes, at, bytes.length - at);
          } catch (e) {
            return false;
          }
          return true;
        },
        close() { fs.closeSync(fd); open.delete(fd); },
      };
    },
    mkdir(p, raw) { try { fs.mkdirSync(Buffer.from(raw)); } catch (e) { /* as the native host: not reported */ } },
    date(sink, date, time) {
      const when = new Date(1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31,
                            time >> 11, (time >> 5) & 63, (time & 31) * 2);
      fs.futimesSync(sink.fd, when, when);
    },
    closeAll() {
      for (const fd of open) fs.closeSync(fd);
      for (const fd of archives.keys()) fs.closeSync(fd);
    },
  };
}

// crc: the CRC-32 of each output, as the page takes it for its zip.
export function runNode(module, args, consoleOut, crc = false, disk = undefined) {
  const io = nodeFiles(disk);
  io.console = consoleOut;
  io.diagnostic = (line) => process.stderr.write(line);
  io.crc = crc;
  try {
    return run(module, args, io);
  } finally {
    io.closeAll();
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  // The whole module is compiled by the optimizing compiler before the run
  // starts (about 15 ms), as the page's worker has it from its second run
  // on: compiled a function at a time on first call, then optimized while
  // it runs, the compilers would work inside the run and the decoders would
  // start in the baseline compiler's slower code.
  v8.setFlagsFromString("--no-wasm-lazy-compilation");
  v8.setFlagsFromString("--no-liftoff");
  const module = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
  const start = process.hrtime.bigint();
  const cpu = process.cpuUsage();
  const result = runNode(module, process.argv.slice(3), (bytes) => fs.writeSync(1, bytes));
  // For bench/run: the run's own seconds, without node's start-up.
  if (process.env.VELT_RUN_SECONDS) {
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    const used = process.cpuUsage(cpu);
    fs.writeFileSync(process.env.VELT_RUN_SECONDS, `${(used.user + used.system) / 1e6} ${wall}\n`);
  }
  if (result.trap) {
    process.stderr.write(`velt-node: ${result.trap}\n`);
  }
  process.exitCode = result.status;
}
