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
// the browser may keep on disk.
function blobSink() {
  let parts = [];
  let held = 0;
  let blob = new Blob([]);
  return {
    write(bytes) {
      parts.push(bytes.slice());
      held += bytes.length;
      if (held >= 8 * kBlock) {
        blob = new Blob([blob, ...parts]);
        parts = [];
        held = 0;
      }
    },
    close() {
      this.blob = new Blob([blob, ...parts]);
      parts = [];
    },
  };
}

let module = null;

self.onmessage = (event) => {
  const { id, wasm, args, files } = event.data;
  if (wasm) module = new WebAssembly.Module(wasm);
  const wrapped = files.map(lazyFile);
  const io = {
    open: (name) => VeltHost.findFile(wrapped, name.replace(/^\.\//, "")),
    create: () => blobSink(),
    totalSize: files.reduce((n, f) => n + f.size, 0),
    progress: (done, total) => self.postMessage({ id, progress: [done, total] }),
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
    path: o.path, dir: o.dir, size: o.size, crc: o.crc, date: o.date, time: o.time,
    blob: o.dir ? null : o.sink.blob || new Blob([]),
  }));
  self.postMessage({
    id, status: result.status, console: result.console, outputs,
    trap: result.trap ? String(result.trap) : null,
  });
};
