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

// Small outputs share one Blob (a pack) of a few MB: the page pays for
// each Blob it is sent, and 10,000 of them would hold it for a second.
// Each output is then a slice of its pack, cut where it is used.
const kOwnBlob = 1 << 20;
let packs = [];
let pack = { parts: [], size: 0 };

function closePack() {
  if (pack.parts.length) packs.push(new Blob(pack.parts));
  else packs.push(new Blob([]));
  pack = { parts: [], size: 0 };
}

// Output bytes gathered in parts and folded into a Blob every few MB, which
// the browser may keep on disk. A preview keeps only the first `keep`
// bytes, and the one it is for says it is full, which ends the run there.
function blobSink(keep = Infinity, last = false) {
  let parts = [];
  let held = 0;
  let taken = 0;
  let blob = null;
  return {
    write(bytes) {
      if (taken >= keep) return !last;
      const take = bytes.subarray(0, Math.min(bytes.length, keep - taken));
      taken += take.length;
      parts.push(take.slice());
      held += take.length;
      if (held >= 8 * kBlock) {
        blob = new Blob(blob ? [blob, ...parts] : parts);
        parts = [];
        held = 0;
      }
      return true;
    },
    close() {
      if (this.closed) return;
      this.closed = true;
      if (blob || held >= kOwnBlob) {
        this.blob = new Blob(blob ? [blob, ...parts] : parts);
      } else {
        if (pack.size + held > 8 * kBlock) closePack();
        this.pack = packs.length;
        this.offset = pack.size;
        this.length = held;
        pack.parts.push(...parts);
        pack.size += held;
      }
      parts = [];
    },
  };
}

let module = null;
// The outputs of the last run that asked to keep them: "Download all"
// builds its zip here, from their Blobs, off the page's thread.
let kept = [];
// Outputs go to the page in batches: each message is a task of its own
// there, so that 10,000 of them never hold the page for long.
const kBatch = 500;

// An output's bytes: its own Blob, or its slice of a pack.
const blobOf = (o) => o.blob || (o.blob = o.pack.slice(o.offset, o.offset + o.length));

// list: the indices of the kept outputs that go in; stored: their names as
// the archive stores them, else as UTF-8.
function zip({ id, zip: list, stored, comment }) {
  const entries = Array.from(list, (index) => {
    const o = kept[index];
    return { name: o.path, bytes: stored ? o.raw : null, dir: o.dir, size: o.size, crc: o.crc, date: o.date, time: o.time,
      data: o.dir ? null : o.pack ? { pack: o.pack, offset: o.offset, length: o.length } : blobOf(o) };
  });
  const renamed = VeltZip.uniqueNames(entries).map((r) => [r.from, r.to]);
  self.postMessage({ id, zip: new Blob(coalesced(VeltZip.build(entries, comment)), { type: "application/zip" }), renamed });
}

// The zip's parts with headers and small members copied into chunks of a
// few MB: a Blob of 30,000 parts costs the page a long task when it asks
// for its URL. Large members stay Blobs of their own. A small member is
// its place in a pack, and each pack is read once.
function coalesced(parts) {
  let packRead = null;
  let packBytes = null;
  const bytesOf = (part) => {
    if (part instanceof Uint8Array) return part;
    if (part instanceof Blob) return new Uint8Array(reader.readAsArrayBuffer(part));
    if (packRead !== part.pack) {
      packRead = part.pack;
      packBytes = new Uint8Array(reader.readAsArrayBuffer(part.pack));
    }
    return packBytes.subarray(part.offset, part.offset + part.length);
  };
  const out = [];
  let chunk = new Uint8Array(8 * kBlock);
  let used = 0;
  const flush = () => {
    if (used) out.push(chunk.slice(0, used));
    used = 0;
  };
  for (const part of parts) {
    const small = !(part instanceof Blob) || part.size < kOwnBlob;
    if (!small) {
      flush();
      out.push(part);
      continue;
    }
    const bytes = bytesOf(part);
    if (used + bytes.length > chunk.length) flush();
    chunk.set(bytes, used);
    used += bytes.length;
  }
  flush();
  return out;
}

self.onmessage = (event) => {
  if (event.data.zip) {
    zip(event.data);
    return;
  }
  const { id, wasm, args, files, preview, keep } = event.data;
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
  for (const o of result.outputs) if (!o.dir) o.sink.close();
  closePack();
  const outputs = result.outputs.map((o, index) => {
    const out = { index, path: o.path, raw: o.raw, dir: o.dir, size: o.size, crc: o.crc, date: o.date, time: o.time, blob: null };
    if (o.dir) return out;
    // What the sink kept: all of the output but for a preview.
    if (o.sink.blob) out.blob = o.sink.blob;
    else [out.pack, out.offset, out.length] = [packs[o.sink.pack], o.sink.offset, o.sink.length];
    return out;
  });
  packs = [];
  if (keep) kept = outputs;
  let sent = 0;
  for (; outputs.length - sent > kBatch; sent += kBatch) self.postMessage({ id, outputs: outputs.slice(sent, sent + kBatch), more: true });
  self.postMessage({
    id, status: result.status, console: result.console, diagnostics: result.diagnostics, outputs: outputs.slice(sent),
    trap: result.trap ? String(result.trap) : null,
  });
};
