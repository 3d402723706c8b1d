// The WebAssembly flavour as a command under node, over the real file
// system with the page's host: node velt-node.mjs VELT.WASM ARGS...
// Archives are opened as the page opens them (the exact name, else the one
// entry of its directory that matches ignoring case); outputs are written as
// files and dated from the DOS words in local time. The console goes to
// standard output, diagnostic lines to standard error, and the exit status
// is the program's. With
// VELT_RUN_SECONDS=FILE, the run's time (instance to exit) goes to FILE.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
require("./host.js");
const { run, findFile } = globalThis.VeltHost;

export function nodeFiles() {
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
    const st = fs.fstatSync(fd);
    if (!st.isFile()) {
      fs.closeSync(fd);
      return null;
    }
    return {
      name: entry,
      size: st.size,
      close() { fs.closeSync(fd); },
      read(offset, into) {
        let got = 0;
        while (got < into.length) {
          const n = fs.readSync(fd, into, got, into.length - got, offset + got);
          if (n <= 0) break;
          got += n;
        }
        return got;
      },
    };
  };
  const probe = (p, raw) => {
    let st;
    try { st = fs.lstatSync(Buffer.from(raw)); } catch (e) { return e.code === "ENOENT" ? 0 : 3; }
    return st.isFile() ? 1 : 2;
  };
  const open = new Set();
  return {
    open: openArchive,
    probe,
    create(p, raw) {
      let fd;
      try { fd = fs.openSync(Buffer.from(raw), "w"); } catch (e) { return null; }
      open.add(fd);
      return {
        fd,
        write(bytes) { fs.writeSync(fd, bytes); },
        close() { fs.closeSync(fd); open.delete(fd); },
      };
    },
    mkdir(p, raw) { try { fs.mkdirSync(Buffer.from(raw)); } catch (e) { /* as the native host: not reported */ } },
    date(sink, date, time) {
      const when = new Date(1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31,
                            time >> 11, (time >> 5) & 63, (time & 31) * 2);
      fs.futimesSync(sink.fd, when, when);
    },
    closeAll() { for (const fd of open) fs.closeSync(fd); },
  };
}

// crc: the CRC-32 of each output, as the page takes it for its zip.
export function runNode(module, args, consoleOut, crc = false) {
  const io = nodeFiles();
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
  const module = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
  const start = process.hrtime.bigint();
  const result = runNode(module, process.argv.slice(3), (bytes) => fs.writeSync(1, bytes));
  // For bench/run: the run's own seconds, without node's start-up.
  if (process.env.VELT_RUN_SECONDS) {
    fs.writeFileSync(process.env.VELT_RUN_SECONDS, `${Number(process.hrtime.bigint() - start) / 1e9}\n`);
  }
  if (result.trap) {
    process.stderr.write(`velt-node: ${result.trap}\n`);
  }
  process.exitCode = result.status;
}
