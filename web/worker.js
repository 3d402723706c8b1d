// The page's worker: runs the program over the page's File objects, read
// lazily in slices with FileReaderSync, so that a large archive is never
// held in memory. Output files are gathered as Blobs.
"use strict";

const reader = new FileReaderSync();
const kBlock = 1 << 20;

// A File read through a cache of one block: the program reads a few KB at a
// time, and each FileReaderSync call has its cost.
function lazyFile(file) {
  let blockAt = -1;
  let block = null;
  return {
    name: file.name,
    size: file.size,
    read(offset, into) {
      let got = 0;
      while (got < into.length) {
        const at = offset + got;
        if (at >= file.size) break;
        if (block === null || at < blockAt || at >= blockAt + block.length) {
          blockAt = at - (at % kBlock);
          block = new Uint8Array(reader.readAsArrayBuffer(file.slice(blockAt, Math.min(file.size, blockAt + kBlock))));
          if (block.length === 0) break;
        }
        const from = at - blockAt;
        const n = Math.min(into.length - got, block.length - from);
        into.set(block.subarray(from, from + n), got);
        got += n;
      }
      return got;
    },
  };
}

// Output bytes gathered in parts and folded into a Blob every few MB, which
// the browser may keep on disk. A preview keeps only the first `keep`
// bytes, and the one it is for says it is full, which ends the run there.
function blobSink(keep = Infinity, last = false) {
  let parts = [];
  let held = 0;
  let kept = 0;
  let blob = new Blob([]);
  return {
    write(bytes) {
      if (kept >= keep) return !last;
      const take = bytes.subarray(0, Math.min(bytes.length, keep - kept));
      kept += take.length;
      parts.push(take.slice());
      held += bytes.length;
      if (held >= 8 * kBlock) {
        blob = new Blob([blob, ...parts]);
        parts = [];
        held = 0;
      }
      return true;
    },
    close() {
      this.blob = new Blob([blob, ...parts]);
      parts = [];
    },
  };
}

let module = null;

self.onmessage = (event) => {
  const { id, wasm, args, files, preview } = event.data;
  if (wasm) module = new WebAssembly.Module(wasm);
  const wrapped = files.map(lazyFile);
  // Members done: the file lines of a report, or the files made.
  let members = 0;
  const fileLine = /^\{"type":"file"/;
  const io = {
    open: (name) => VeltHost.findFile(wrapped, name.replace(/^\.\//, "")),
    create: () => {
      members++;
      return preview === undefined ? blobSink() : blobSink(64 * 1024, members - 1 === preview);
    },
    console: (bytes) => {
      if (bytes[0] === 0x7b && fileLine.test(String.fromCharCode.apply(null, bytes.subarray(0, 14)))) members++;
    },
    totalSize: files.reduce((n, f) => n + f.size, 0),
    progress: (done, total) => self.postMessage({ id, progress: [done, total, members] }),
  };
  let result;
  try {
    result = VeltHost.run(module, args, io);
  } catch (e) {
    self.postMessage({ id, error: String(e) });
    return;
  }
  // A file the run left open (it ended inside a member) keeps what it got.
  for (const o of result.outputs) if (!o.dir && !o.sink.blob) o.sink.close();
  const outputs = result.outputs.map((o) => ({
    path: o.path, raw: o.raw, dir: o.dir, size: o.size, crc: o.crc, date: o.date, time: o.time,
    blob: o.dir ? null : o.sink.blob || new Blob([]),
  }));
  self.postMessage({
    id, status: result.status, console: result.console, diagnostics: result.diagnostics, outputs,
    trap: result.trap ? String(result.trap) : null,
  });
};
