// The WebAssembly flavour under node against the native program: the same
// command lines over the same archives give the same console bytes, the
// same exit status and the same files with the same dates. Then the
// module's imports, and the zip writer of the page.
//   node node_test.mjs NATIVE_VELT VELT.WASM WEB_CASES SOURCE_DIR WORK_DIR
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";

process.env.TZ = "UTC";
const [native, wasmPath, makeCases, source, work] = process.argv.slice(2).map((p) => path.resolve(p));
const { runNode, nodeFiles } = await import(path.join(source, "web/velt-node.mjs"));
const require = createRequire(import.meta.url);
require(path.join(source, "web/zip.js"));
const { VeltZip, VeltHost } = globalThis;

let failures = 0;
function check(label, fn) {
  try {
    fn();
  } catch (e) {
    failures++;
    console.log(`FAIL ${label}\n${e.message}`);
  }
}

// --- the module imports nothing but the page's functions --------------------
const wasmBytes = fs.readFileSync(wasmPath);
const module = new WebAssembly.Module(wasmBytes);
check("imports", () => {
  const imports = WebAssembly.Module.imports(module);
  const outside = imports.filter((i) => i.module !== "velt");
  assert.deepEqual(outside, [], "imports from outside the page's host");
  assert.ok(imports.some((i) => i.name === "exit"), "HostExit is an import");
  const exported = WebAssembly.Module.exports(module).map((e) => e.name).sort();
  assert.deepEqual(exported, ["memory", "velt_argument_room", "velt_argument_room_size", "velt_run"]);
});

// --- the page: one file, small, and needing nothing from a network ----------
check("the page", () => {
  const page = fs.readFileSync(path.join(path.dirname(wasmPath), "velt.html"));
  assert.ok(page.length <= 104 * 1024, `velt.html is ${page.length} bytes`);
  const packed = zlib.gzipSync(page, { level: 9 }).length;
  assert.ok(packed <= 40 * 1024, `velt.html is ${packed} bytes gzipped`);
  const text = page.toString();
  assert.doesNotMatch(text, /\b(src|href)\s*=\s*["']?(https?:|\/\/)/i, "a resource from elsewhere");
  assert.doesNotMatch(text, /\bfetch\(|XMLHttpRequest|importScripts/, "a load at run time");
});

// --- the two flavours, case by case -----------------------------------------
fs.rmSync(work, { recursive: true, force: true });
const casesDir = path.join(work, "cases");
fs.mkdirSync(casesDir, { recursive: true });
execFileSync(makeCases, [casesDir]);
const cases = JSON.parse(fs.readFileSync(path.join(casesDir, "cases.json"), "utf8"));
fs.copyFileSync(path.join(source, "samples/demo.olm"), path.join(casesDir, "DEMO.OLM"));
cases.unshift({ name: "DEMO", archive: "DEMO.OLM", files: ["DEMO.OLM"], args: [[], ["-l"]] });
// The archive name typed in another case: the open's case rule.
cases.push({ name: "CASE", archive: "demo.olm", files: ["DEMO.OLM"], args: [[]] });
cases.push({ name: "NONE", archive: "NOTHERE.OLM", files: [], args: [[]] });

// Every file below `dir`: path, then bytes and modification time. Names
// are bytes: with -e alone they need not be UTF-8.
function tree(dir) {
  const out = {};
  const walk = (d, prefix) => {
    const names = fs.readdirSync(d, { encoding: "buffer" }).sort(Buffer.compare);
    for (const name of names) {
      const full = Buffer.concat([d, Buffer.from("/"), name]);
      const shown = prefix + name.toString("hex") + "/";
      const st = fs.lstatSync(full);
      if (st.isDirectory()) {
        out[shown] = "dir";
        walk(full, shown);
      } else {
        out[shown] = { bytes: fs.readFileSync(full).toString("hex"), mtime: Math.floor(st.mtimeMs / 1000) };
      }
    }
  };
  if (fs.existsSync(dir)) walk(Buffer.from(dir), "");
  return out;
}

function prepare(dir, c) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  // A large file is linked, not copied: sparse, it would not stay so.
  for (const f of c.files) {
    const from = path.join(casesDir, f);
    if (fs.statSync(from).size > 1 << 26) fs.symlinkSync(from, path.join(dir, f));
    else fs.copyFileSync(from, path.join(dir, f));
  }
}

let runs = 0;
const top = process.cwd();
for (const c of cases) {
  for (const extra of c.args) {
    const lines = c.listOnly ? [["-l", "-j", "-k", ...extra, c.archive], ["-l", "-k", ...extra, c.archive]] : [
      ["-l", "-j", "-k", ...extra, c.archive],
      ["-t", "-j", "-k", ...extra, c.archive],
      ["-t", "-k", ...extra, c.archive],
      ["-o", "-k", ...extra, c.archive, "out"],
    ];
    for (const args of lines) {
      const label = `${c.name} ${args.join(" ")}`;
      const a = path.join(work, "native");
      const b = path.join(work, "wasm");
      prepare(a, c);
      prepare(b, c);
      const n = spawnSync(native, args, { cwd: a, env: { ...process.env, TZ: "UTC" }, input: "" });
      process.chdir(b);
      const parts = [];
      let w;
      try {
        w = runNode(module, args, (bytes) => parts.push(Buffer.from(bytes)));
      } finally {
        process.chdir(top);
      }
      runs++;
      check(label, () => {
        assert.equal(w.trap, null, `trapped: ${w.trap}`);
        assert.equal(Buffer.concat(parts).toString("latin1"), n.stdout.toString("latin1"), "console");
        assert.equal(w.status, n.status, "status");
        const got = tree(path.join(b, "out"));
        const want = tree(path.join(a, "out"));
        const keys = [...new Set([...Object.keys(got), ...Object.keys(want)])];
        for (const k of keys) {
          assert.ok(JSON.stringify(got[k]) === JSON.stringify(want[k]),
            `extracted ${k}: ${JSON.stringify(got[k])?.slice(0, 80)} against ${JSON.stringify(want[k])?.slice(0, 80)}`);
        }
      });
    }
  }
}

// A page has no standard input: "-" opens nothing, and the cause says so.
check("standard input on a page", () => {
  const lines = [];
  const write = process.stderr.write;
  process.stderr.write = (s) => lines.push(Buffer.from(s).toString()) > 0;
  let r;
  try {
    r = runNode(module, ["-l", "-"], () => {});
  } finally {
    process.stderr.write = write;
  }
  assert.equal(r.status, 1);
  assert.deepEqual(lines, ["velt: cannot open - (tried: standard input)\n"]);
});

// --- output files: the runner keeps the POSIX host's rules -------------------
// Each case prepares a folder beside the archive, then the native program
// and `node velt-node.mjs` (a process of its own, so that a wait on a FIFO
// ends in a timeout, not a hung test) run the same command line. Console,
// status and everything in the folder (kind, link target, bytes, mode, link
// count, date) must agree.
function snapshot(dir) {
  const out = {};
  const walk = (d, prefix) => {
    for (const name of fs.readdirSync(d).sort()) {
      const full = path.join(d, name);
      const st = fs.lstatSync(full);
      const key = prefix + name;
      if (st.isSymbolicLink()) out[key] = { link: fs.readlinkSync(full) };
      else if (st.isFIFO()) out[key] = { fifo: st.mode & 0o777 };
      else if (st.isDirectory()) { out[key] = "dir"; walk(full, key + "/"); }
      else out[key] = { sha1: createHash("sha1").update(fs.readFileSync(full)).digest("hex"), mode: st.mode & 0o777, nlink: st.nlink,
                        mtime: Math.floor(st.mtimeMs / 1000) };
    }
  };
  walk(dir, "");
  return out;
}

const demo = path.join(source, "samples/demo.olm");
const runner = path.join(source, "web/velt-node.mjs");
const outputCases = [
  { label: "a link out of the folder", args: ["-o", "DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("outside", "keep"); fs.symlinkSync("../outside", "out/WELCOME.TXT"); } },
  { label: "a link, asked", args: ["DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("outside", "keep"); fs.symlinkSync("../outside", "out/WELCOME.TXT"); } },
  { label: "a dangling link", args: ["-o", "DEMO.OLM", "out"],
    setup: () => fs.symlinkSync("../made", "out/NOTES.TXT") },
  { label: "a link to a directory", args: ["-o", "DEMO.OLM", "out"],
    setup: () => { fs.mkdirSync("elsewhere"); fs.symlinkSync("../elsewhere", "out/DOCS"); } },
  { label: "a hard link", args: ["-o", "DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("out/WELCOME.TXT", "other names keep this"); fs.linkSync("out/WELCOME.TXT", "other"); } },
  { label: "a file with one name, replaced in place", args: ["-o", "DEMO.OLM", "out"],
    setup: () => fs.writeFileSync("out/WELCOME.TXT", "old bytes", { mode: 0o600 }) },
  { label: "a read-only file", args: ["-o", "DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("out/WELCOME.TXT", "read only"); fs.chmodSync("out/WELCOME.TXT", 0o444); } },
  { label: "a read-only file, asked", args: ["DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("out/WELCOME.TXT", "read only"); fs.chmodSync("out/WELCOME.TXT", 0o444); } },
  { label: "a read-only file, -n", args: ["-n", "DEMO.OLM", "out"],
    setup: () => { fs.writeFileSync("out/WELCOME.TXT", "read only"); fs.chmodSync("out/WELCOME.TXT", 0o444); } },
  { label: "a FIFO", args: ["-o", "DEMO.OLM", "out"], setup: () => execFileSync("mkfifo", ["out/WELCOME.TXT"]) },
  { label: "a FIFO, asked", args: ["DEMO.OLM", "out"], setup: () => execFileSync("mkfifo", ["out/WELCOME.TXT"]) },
  { label: "a directory where a file goes", args: ["-o", "DEMO.OLM", "out"], setup: () => fs.mkdirSync("out/TABLE.DAT") },
  { label: "the archive itself", args: ["-o", "out/WELCOME.TXT", "out"],
    setup: () => fs.copyFileSync("DEMO.OLM", "out/WELCOME.TXT") },
  { label: "another name of the archive", args: ["-o", "DEMO.OLM", "out"],
    setup: () => fs.linkSync("DEMO.OLM", "out/TABLE.DAT") },
];
for (const oc of outputCases) {
  const sides = {};
  for (const side of ["native", "runner"]) {
    const dir = path.join(work, "outputs", side);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(path.join(dir, "out"), { recursive: true });
    fs.copyFileSync(demo, path.join(dir, "DEMO.OLM"));
    process.chdir(dir);
    try { oc.setup(); } finally { process.chdir(top); }
    // One date for all that the setup made, so that only the program's dates differ from it.
    const settle = (d) => {
      for (const name of fs.readdirSync(d)) {
        const full = path.join(d, name);
        if (fs.lstatSync(full).isDirectory()) settle(full);
        fs.lutimesSync(full, 1e9, 1e9);
      }
    };
    settle(dir);
    const [command, args] = side === "native" ? [native, oc.args] : [process.execPath, [runner, wasmPath, ...oc.args]];
    const r = spawnSync(command, args, { cwd: dir, env: { ...process.env, TZ: "UTC" }, input: "", timeout: 20000 });
    sides[side] = { stdout: r.stdout.toString("latin1"), status: r.status, signal: r.signal, files: snapshot(dir) };
  }
  runs++;
  check(`output files: ${oc.label}`, () => {
    assert.equal(sides.runner.signal, null, "the runner was stopped: it waited");
    assert.equal(sides.runner.stdout, sides.native.stdout, "console");
    assert.equal(sides.runner.status, sides.native.status, "status");
    assert.deepEqual(sides.runner.files, sides.native.files, "the folder");
  });
}

// --- a full disk ------------------------------------------------------------
// A disk that fills up must fail the write that the program made, with its
// own message, and keep every byte that did fit.
for (const room of [0, 468 + 100]) {
  check(`a full disk after ${room} bytes`, () => {
    const dir = path.join(work, "full");
    prepare(dir, { files: ["DEMO.OLM"] });
    let left = room;
    const disk = {
      writeSync(fd, bytes, at, count) {
        if (left === 0) throw Object.assign(new Error("no space left on device"), { code: "ENOSPC" });
        const n = fs.writeSync(fd, bytes, at, Math.min(count, left));
        left -= n;
        return n;
      },
    };
    const parts = [];
    process.chdir(dir);
    let r;
    try {
      r = runNode(module, ["-o", "DEMO.OLM", "out"], (bytes) => parts.push(Buffer.from(bytes)), false, disk);
    } finally {
      process.chdir(top);
    }
    assert.equal(r.trap, null, `trapped: ${r.trap}`);
    assert.equal(r.status, 1, "status");
    const shown = Buffer.concat(parts).toString("latin1");
    // The first member shows the archive's description in place of its name.
    const failing = room === 0 ? "VELT sample archive" : "out/DOCS/USAGE.TXT";
    assert.ok(shown.endsWith(`${failing}\r\nUnable to write to data file.\r\n`), `the program's message: ${JSON.stringify(shown)}`);
    assert.doesNotMatch(shown, /HISTORY\.TXT/, "no member after the failure");
    const demoOut = path.join(work, "full-reference");
    prepare(demoOut, { files: ["DEMO.OLM"] });
    execFileSync(native, ["-o", "DEMO.OLM", "out"], { cwd: demoOut });
    const welcome = fs.readFileSync(path.join(demoOut, "out/WELCOME.TXT"));
    const usage = fs.readFileSync(path.join(demoOut, "out/DOCS/USAGE.TXT"));
    assert.deepEqual(fs.readFileSync(path.join(dir, "out/WELCOME.TXT")), welcome.subarray(0, room));
    if (room !== 0) assert.deepEqual(fs.readFileSync(path.join(dir, "out/DOCS/USAGE.TXT")), usage.subarray(0, 100));
  });
  runs++;
}

// --- reading ahead ------------------------------------------------------------
// The runner reads archives ahead in larger pieces than the program asks
// for: every read must still give exactly the file's bytes there, across the
// pieces' edges, backwards, at and past the end, and larger than a piece.
check("archive reads through the read-ahead", () => {
  const name = path.join(work, "ahead.bin");
  const size = 700001;
  const data = Buffer.alloc(size);
  for (let i = 0, x = 12345; i < size; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    data[i] = x >>> 24;
  }
  fs.writeFileSync(name, data);
  const file = nodeFiles().open(name, Buffer.from(name));
  const reads = [];
  for (let at = 0; at < size; at += 20000) reads.push([at, 20000]);
  // A piece is 256 KiB: reads that end at its end, one byte past it, and
  // start on its last byte.
  const piece = 262144;
  reads.push([0, 10], [piece - 20000, 20000], [piece - 1, 2], [262000, 300], [2 * piece - 1, 1], [2 * piece, 1],
             [1, 20000], [524287, 20000], [size - 5, 20000], [size, 10], [size + 100, 10], [3, 0], [100, 600000],
             [0, size + 9], [42, 1]);
  for (const [at, count] of reads) {
    const into = new Uint8Array(count);
    const got = file.read(at, into);
    const want = data.subarray(Math.min(at, size), Math.min(at + count, size));
    assert.equal(got, want.length, `count of ${count} bytes at ${at}`);
    assert.deepEqual(Buffer.from(into.subarray(0, got)), want, `bytes of ${count} at ${at}`);
  }
  file.close();
});

// --- the zip writer ---------------------------------------------------------
function concat(parts) {
  return Buffer.concat(parts.map((p) => Buffer.from(p.buffer ? new Uint8Array(p.buffer, p.byteOffset, p.byteLength) : p)));
}

check("zip of the sample, read by Python's zipfile", () => {
  const dir = path.join(work, "zip");
  prepare(dir, { files: ["DEMO.OLM"] });
  process.chdir(dir);
  let result;
  try {
    result = runNode(module, ["-o", "-k", "DEMO.OLM", "out"], () => {}, true);
  } finally {
    process.chdir(top);
  }
  assert.equal(result.status, 0);
  const entries = result.outputs.map((o) => {
    const rel = o.path.replace(/^out\/?/, "");
    // Directories are not dated by the program: given a date here.
    return { name: rel, dir: o.dir, size: o.size, crc: o.crc, date: o.dir ? 0x21 : o.date, time: o.dir ? 0 : o.time,
             data: o.dir ? null : fs.readFileSync(path.join(dir, o.path)) };
  }).filter((e) => e.name !== "");
  const zipPath = path.join(dir, "all.zip");
  fs.writeFileSync(zipPath, concat(VeltZip.build(entries)));
  const listed = execFileSync("python3", ["-c", `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps([[i.filename, i.compress_type, list(i.date_time), z.read(i).hex()] for i in z.infolist()]))
`, zipPath]).toString();
  const want = entries.map((e) => [e.dir ? e.name + "/" : e.name, 0,
    [1980 + (e.date >> 9), (e.date >> 5) & 15, e.date & 31, e.time >> 11, (e.time >> 5) & 63, (e.time & 31) * 2],
    e.dir ? "" : e.data.toString("hex")]);
  assert.deepEqual(JSON.parse(listed), want);
  assert.ok(entries.some((e) => e.dir), "a directory entry");
});

// Stored names go in as their bytes without the UTF-8 flag, translated
// ones as UTF-8 with it; names still equal get a number before the
// extension. Python's zipfile reads the names back (cp437 without the flag).
check("zip names: stored bytes, UTF-8, and equal names numbered", () => {
  const one = new Uint8Array([0x31]);
  const crc = VeltHost.crc32(0, one);
  const file = (name, bytes) => ({ name, bytes, dir: false, size: 1, crc, date: 0x1c21, time: 0, data: one });
  const entries = [
    file("A\ufffd.TXT", Uint8Array.from([0x41, 0x81, 0x2e, 0x54, 0x58, 0x54])),
    file("A\ufffd.TXT", Uint8Array.from([0x41, 0x82, 0x2e, 0x54, 0x58, 0x54])),
    file("SAME.TXT"), file("SAME.TXT"), file("SAME.TXT"), file("SAME (2).TXT"),
    file("NOEXT"), file("NOEXT"), file("D.IR/NOEXT"), file("D.IR/NOEXT"), file("Ü.TXT"),
    { name: "DIR", dir: true, size: 0, crc: 0, date: 0x1c21, time: 0 },
  ];
  const renamed = VeltZip.uniqueNames(entries).map((r) => [Buffer.from(r.from).toString(), Buffer.from(r.to).toString()]);
  assert.deepEqual(renamed, [["SAME.TXT", "SAME (2).TXT"], ["SAME.TXT", "SAME (3).TXT"], ["SAME (2).TXT", "SAME (2) (2).TXT"],
    ["NOEXT", "NOEXT (2)"], ["D.IR/NOEXT", "D.IR/NOEXT (2)"]]);
  const dir = path.join(work, "zipnames");
  fs.mkdirSync(dir, { recursive: true });
  const zipPath = path.join(dir, "names.zip");
  fs.writeFileSync(zipPath, concat(VeltZip.build(entries, "Members that failed their check:\nCRC: A.TXT")));
  const listed = JSON.parse(execFileSync("python3", ["-c", `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps({"comment": z.comment.decode(), "names": [[(i.filename.encode() if i.flag_bits & 0x800 else i.filename.encode("cp437")).hex(), i.flag_bits & 0x800] for i in z.infolist()]}))
`, zipPath]).toString());
  const hex = (t) => Buffer.from(t).toString("hex");
  assert.deepEqual(listed.names, [["41812e545854", 0], ["41822e545854", 0], [hex("SAME.TXT"), 0x800], [hex("SAME (2).TXT"), 0x800],
    [hex("SAME (3).TXT"), 0x800], [hex("SAME (2) (2).TXT"), 0x800], [hex("NOEXT"), 0x800], [hex("NOEXT (2)"), 0x800],
    [hex("D.IR/NOEXT"), 0x800], [hex("D.IR/NOEXT (2)"), 0x800], [hex("Ü.TXT"), 0x800], [hex("DIR/"), 0x800]]);
  assert.equal(listed.comment, "Members that failed their check:\nCRC: A.TXT");
});

check("zip64 for a member given as larger than 4 GiB", () => {
  const big = 5 * 2 ** 30 + 7;
  const placeholder = { bigData: true };
  const small = new Uint8Array([1, 2, 3]);
  const parts = VeltZip.build([
    { name: "HUGE.BIN", dir: false, size: big, crc: 0x12345678, date: 0x1c21, time: 0x6000, data: placeholder },
    { name: "AFTER.TXT", dir: false, size: 3, crc: VeltHost.crc32(0, small), date: 0x1c21, time: 0, data: small },
  ]);
  const dataAt = parts.indexOf(placeholder);
  assert.equal(dataAt, 1, "the member's data pass through untouched");
  const local = Buffer.from(parts[0]);
  assert.equal(local.readUInt32LE(0), 0x04034b50);
  assert.equal(local.readUInt16LE(4), 45, "version needed");
  assert.equal(local.readUInt32LE(18), 0xffffffff, "compressed size in the extra field");
  assert.equal(local.readUInt32LE(22), 0xffffffff, "size in the extra field");
  const nameLength = local.readUInt16LE(26);
  const extra = local.subarray(30 + nameLength);
  assert.equal(extra.readUInt16LE(0), 1);
  assert.equal(extra.readUInt16LE(2), 16);
  assert.equal(Number(extra.readBigUInt64LE(4)), big);
  assert.equal(Number(extra.readBigUInt64LE(12)), big);
  // The rest, with the huge member's data counted but not there.
  const tail = concat(parts.slice(2, parts.length));
  const secondAt = local.length + big;
  const secondLocal = Buffer.from(parts[2]);
  const centralAt = secondAt + secondLocal.length + 3;
  const rest = concat(parts.slice(4));
  const firstCentral = rest;
  assert.equal(firstCentral.readUInt32LE(0), 0x02014b50);
  const c1Extra = firstCentral.readUInt16LE(30);
  const c1Name = firstCentral.readUInt16LE(28);
  const c1 = firstCentral.subarray(46 + c1Name, 46 + c1Name + c1Extra);
  assert.equal(c1.readUInt16LE(0), 1);
  assert.equal(Number(c1.readBigUInt64LE(4)), big);
  const second = firstCentral.subarray(46 + c1Name + c1Extra);
  assert.equal(second.readUInt32LE(0), 0x02014b50);
  assert.equal(second.readUInt32LE(42), 0xffffffff, "the second member's offset in the extra field");
  const c2Name = second.readUInt16LE(28);
  const c2 = second.subarray(46 + c2Name, 46 + c2Name + second.readUInt16LE(30));
  assert.equal(Number(c2.readBigUInt64LE(4)), secondAt);
  const end = rest.subarray(rest.length - 22 - 20 - 56);
  assert.equal(end.readUInt32LE(0), 0x06064b50, "zip64 end record");
  assert.equal(Number(end.readBigUInt64LE(32)), 2);
  assert.equal(Number(end.readBigUInt64LE(48)), centralAt, "central directory offset");
  assert.equal(end.readUInt32LE(56), 0x07064b50, "zip64 locator");
  assert.equal(Number(end.readBigUInt64LE(64)), centralAt + (rest.length - 22 - 20 - 56));
  assert.equal(end.readUInt32LE(76), 0x06054b50);
  assert.ok(tail.length > 0);
});

console.log(`${runs} runs of both flavours over ${cases.length} cases, ${failures} failed checks`);
process.exitCode = failures === 0 && runs > 0 ? 0 : 1;
