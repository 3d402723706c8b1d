// The page: picks the archive among the dropped files, runs the program in
// the worker (-l -j to list, -t -j to test, -o -k to extract) and shows what
// it reports, in its own words. Member names and texts are the archive's:
// they only ever reach the page as text, never as markup.
"use strict";

const $ = (id) => document.getElementById(id);
const CODE_PAGES = ["437", "737", "775", "850", "852", "855", "857", "860", "861", "862", "863", "865", "866", "869"];
const STATUS_WORDS = { ok: "ok", crc: "CRC", damaged: "damaged", truncated: "truncated" };
// Rows are made as they come into view, this many at a time, so that an
// archive of 10,000 members shows its first rows at once.
const CHUNK = 100;
const PREVIEW_BYTES = 64 * 1024;
const numbers = new Intl.NumberFormat();

// The module, unpacked once; the first run waits for it.
const wasm = (async () => new Response(new Blob([Uint8Array.from(atob($("velt-wasm").textContent.trim()), (c) => c.charCodeAt(0))])
  .stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer())();
const workerUrl = URL.createObjectURL(new Blob([$("velt-worker").textContent], { type: "text/javascript" }));
let worker = null;
let wasmSent = false;
let nextId = 1;
const waiting = new Map();
const batches = new Map();  // outputs of a run, while they come

// Every run that waits for the worker gets `why` as its error.
function failAll(why) {
  for (const [id, job] of waiting) {
    waiting.delete(id);
    job(why);
  }
}

function startWorker() {
  worker = new Worker(workerUrl);
  wasmSent = false;
  worker.onmessage = (event) => {
    const m = event.data;
    const job = waiting.get(m.id);
    if (!job) return;
    if (m.progress) {
      const [done, total, members] = m.progress;
      $("progress").max = total || 1;
      $("progress").value = done;
      showCount(members);
      return;
    }
    if (m.outputs) {
      const parts = batches.get(m.id) || [];
      parts.push(m.outputs);
      if (m.more) {
        batches.set(m.id, parts);
        return;
      }
      batches.delete(m.id);
      m.outputs = parts.flat();
    }
    waiting.delete(m.id);
    job(m);
  };
  // A worker that cannot start or run (no WebAssembly, say) fails every run
  // that waits for it, in words.
  worker.onerror = (event) => {
    event.preventDefault();
    failAll({ error: event.message || "the worker stopped" });
  };
}
startWorker();
window.onerror = (message) => setError("The page failed: " + message);

const state = {
  files: [], name: null, entries: [], view: [], shown: 0, first: 0, removed: [], outputs: null, tested: null, busy: false,
  sort: null, filter: null, counting: null, glyphs: new Map(),
};

// The members a run counts towards, and what it is doing, for the count.
function showCount(members) {
  if (!state.counting) return;
  const [verb, total] = state.counting;
  $("count").textContent = `${verb}: ${numbers.format(members)} of ${numbers.format(total)} members done`;
}

async function runProgram(args, counting = null, extra = {}) {
  const id = nextId++;
  const message = { id, args, files: state.files, ...extra };
  let bytes;
  try {
    bytes = await wasm;
  } catch (e) {
    return { status: 255, console: new Uint8Array(0), outputs: [], diagnostics: [], trap: "this browser cannot unpack the program (" + e + ")" };
  }
  if (!wasmSent) {
    wasmSent = true;
    message.wasm = new Uint8Array(bytes);
  }
  state.counting = counting;
  $("count").textContent = "";
  $("running").classList.remove("idle");
  $("progress").value = 0;
  return new Promise((resolve) => {
    waiting.set(id, (m) => {
      $("running").classList.add("idle");
      if (m.cancelled) resolve({ cancelled: true, status: 255, console: new Uint8Array(0), outputs: [], diagnostics: [] });
      else resolve(m.error ? { status: 255, console: new Uint8Array(0), outputs: [], diagnostics: [], trap: m.error } : m);
    });
    worker.postMessage(message);
  });
}

// Cancel stops the worker where it is; the next run starts a new one.
$("cancel").onclick = () => {
  worker.terminate();
  startWorker();
  batches.clear();
  // The outputs' zip is built from what the old worker held.
  state.outputs = null;
  failAll({ cancelled: true });
};

// A request that is not a run: the worker's answer.
function ask(message) {
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, ...message });
  });
}

// What a test's statuses hold for: the settings and the archive.
const settingsKey = () => [...options(), state.name].join("\n");

function options() {
  const args = ["-k"];
  const password = $("password").value;
  if (password) args.push("-g" + password);
  const page = $("codepage").value;
  if (page === "stored") args.push("-e");
  else if (page !== "437") args.push("-e" + page);
  if ($("salvage").checked) args.push("-c");
  return args;
}

const decoder = new TextDecoder();

// The program's messages of a run: its text without the banner, the
// listing lines and the line ends it writes around them.
function messages(bytes) {
  return decoder.decode(bytes).split(/\r?\n/).map((l) => l.replace(/\r/g, "").trimEnd())
    .filter((l) => l !== "" && !l.startsWith("VELT - ") && !/^\s*\d+\s+\d+\s/.test(l) && !/^\s*Extracting /.test(l))
    .join("\n");
}

// The error box: what went wrong, then the program's own lines on standard
// error (its hints among them), each once; a line that only says again what
// the box says already is left out.
function setError(text, diagnostics = []) {
  const lines = text ? text.split("\n") : [];
  for (const d of diagnostics) {
    const line = d.trimEnd();
    if (line && !lines.includes(line) && !lines.includes(line.replace(/^velt: /, ""))) lines.push(line);
  }
  $("error").textContent = lines.join("\n");
}

function setLog(bytes) {
  $("log").classList.remove("hidden");
  $("log").querySelector("pre").textContent = decoder.decode(bytes).replace(/\r/g, "");
}

let finished = 0;

// The body's data-done counts finished actions and data-last names the
// last, for whoever drives the page.
function busy(on, action) {
  state.busy = on;
  if (!on) {
    document.body.dataset.done = String(++finished);
    document.body.dataset.last = action;
  }
  // Not disabled while busy: a click waits its turn (and a setting's change
  // that the click brings about must not swallow it).
  for (const id of ["test", "extract", "zip", "folder", "filter"]) $(id).disabled = !state.name;
  // On the bar, not the body: a class on the body restyles every row.
  $("work").classList.toggle("busy", on);
}

function hex4(n) {
  return "0x" + n.toString(16).toUpperCase().padStart(4, "0");
}

function dateText(o) {
  if (o.date === null) return "invalid (" + hex4(o.dosdate) + " " + hex4(o.dostime) + ")";
  return o.date ? o.date.replace("T", " ") : "";
}

function cell(row, text, cls, label) {
  const td = row.insertCell();
  td.textContent = text == null ? "" : String(text);
  if (cls) td.className = cls;
  if (label) td.dataset.label = label;
  return td;
}

// An output's bytes: its own Blob, or its slice of the worker's pack.
const blobOf = (o) => o.blob || (o.blob = o.pack.slice(o.offset, o.offset + o.length));

const failed = (e) => e.status && e.status !== "ok" && e.status !== "not reached";

// --- the table: made as it scrolls into view --------------------------------

function statusCell(e) {
  const td = e.el.cells[6];
  td.textContent = e.status ? STATUS_WORDS[e.status] || e.status : "";
  td.className = e.status || "";
}

function fileCell(e) {
  const td = e.el.cells[7];
  td.textContent = "";
  if (e.kind !== "file") return;
  if (e.output && (!failed(e) || $("salvage").checked)) {
    const a = document.createElement("a");
    a.href = e.url || (e.url = URL.createObjectURL(blobOf(e.output)));
    a.download = e.output.path.split("/").pop();
    a.textContent = "save";
    a.setAttribute("aria-label", "Save " + e.o.path);
    td.append(a);
  }
  const view = document.createElement("button");
  view.textContent = "view";
  view.setAttribute("aria-label", "View " + e.o.path + " as text");
  view.onclick = () => preview(e);
  td.append(view);
}

// Does `step` for each item, a slice at a time, yielding between slices: a
// link costs the browser a Blob and a URL, and thousands of rows may be made.
async function inSlices(items, step) {
  let start = performance.now();
  for (const item of items) {
    if (performance.now() - start > 25) {
      await new Promise((resolve) => setTimeout(resolve));
      start = performance.now();
    }
    if (item.el) step(item);
  }
}

function makeRow(e) {
  const row = document.createElement("tr");
  e.el = row;
  row.className = e.kind;
  const o = e.o;
  if (e.kind === "skip") {
    cell(row, `damaged stretch passed over: ${o.bytes} bytes at offset ${o.offset}, volume ${o.volume}`, "path").colSpan = 8;
    return row;
  }
  cell(row, o.path, "path");
  cell(row, o.size == null ? "" : numbers.format(o.size), "n", "Size");
  cell(row, o.packed == null ? "" : numbers.format(o.packed), "n", "Packed");
  cell(row, e.kind === "dir" ? "folder" : o.method, "n", "Method");
  cell(row, dateText(o), "", "Date");
  cell(row, o.crc, "", "CRC");
  cell(row, "", "", "Status");
  cell(row, "", "file");
  statusCell(e);
  fileCell(e);
  return row;
}

// At most this many rows stay made: the rows above them give way to a
// spacer of their height, so that a change lays out a few hundred rows, not
// every row scrolled past.
const KEPT_ROWS = 4 * CHUNK;

// The spacer in place of rows[0, state.first): their heights, a chunk each.
function setSpacer() {
  const above = $("above");
  const height = state.removed.reduce((n, h) => n + h, 0);
  above.textContent = "";
  if (height === 0) return;
  const td = above.insertRow().insertCell();
  td.colSpan = 8;
  td.className = "spacer";
  td.style.height = height + "px";
}

function rowsOf(from, to) {
  const rows = document.createDocumentFragment();
  for (let i = from; i < to; i++) rows.append(makeRow(state.view[i]));
  return rows;
}

function unmake(e) {
  e.el.remove();
  e.el = null;
}

function showMore() {
  const body = $("rows");
  const end = Math.min(state.view.length, state.shown + CHUNK);
  body.append(rowsOf(state.shown, end));
  state.shown = end;
  if (state.shown - state.first > KEPT_ROWS) {
    const gone = state.view.slice(state.first, state.first + CHUNK);
    state.removed.push(state.view[state.first + CHUNK].el.getBoundingClientRect().top - gone[0].el.getBoundingClientRect().top);
    gone.forEach(unmake);
    state.first += CHUNK;
    setSpacer();
  }
}

// Scrolled back up: the chunk above comes back, and one at the end goes.
function showLess() {
  const from = state.first - CHUNK;
  $("rows").prepend(rowsOf(from, state.first));
  state.first = from;
  state.removed.pop();
  setSpacer();
  if (state.shown - state.first > KEPT_ROWS) {
    const last = (state.shown - 1) - ((state.shown - 1) % CHUNK);
    state.view.slice(last, state.shown).forEach(unmake);
    state.shown = last;
  }
}

// The observer speaks when an edge comes into view, not while it stays
// there (a tall window, or a table made anew): it is asked again.
function watchEnd() {
  for (const id of ["more", "above"]) {
    nearEnd.unobserve($(id));
    nearEnd.observe($(id));
  }
}

// Rows beyond the ones made are made when an edge comes near the view.
const nearEnd = new IntersectionObserver((seen) => {
  let moved = false;
  for (const s of seen) {
    if (!s.isIntersecting) continue;
    if (s.target.id === "more" && state.shown < state.view.length) {
      showMore();
      moved = true;
    } else if (s.target.id === "above" && state.first > 0) {
      showLess();
      moved = true;
    }
  }
  if (moved) watchEnd();
}, { rootMargin: "800px" });
watchEnd();

const SORT_KEYS = {
  path: (e) => e.o.path || "",
  size: (e) => e.o.size ?? -1,
  packed: (e) => e.o.packed ?? -1,
  method: (e) => (e.kind === "dir" ? -1 : e.o.method ?? -2),
  date: (e) => (e.o.dosdate ?? -1) * 65536 + (e.o.dostime ?? 0),
  crc: (e) => e.o.crc || "",
  status: (e) => e.status || "",
};

// The entries in view: those the filter took, in the archive's order or
// sorted on a column.
function render() {
  for (const e of state.entries) e.el = null;
  let view = state.filter ? state.entries.filter((e) => state.filter.has(e)) : state.entries.slice();
  if (state.sort) {
    const [key, dir] = state.sort;
    const of = SORT_KEYS[key];
    view = view.map((e, i) => [of(e), i, e]).sort((a, b) => (a[0] < b[0] ? -dir : a[0] > b[0] ? dir : a[1] - b[1])).map((x) => x[2]);
  }
  state.view = view;
  state.shown = 0;
  state.first = 0;
  state.removed = [];
  setSpacer();
  $("rows").textContent = "";
  const files = view.reduce((n, e) => n + (e.kind === "file"), 0);
  $("shown").textContent = state.filter ? `${numbers.format(files)} of ${numbers.format(fileCount())} files match` : "";
  showMore();
  watchEnd();
}

for (const th of $("listing").tHead.rows[0].cells) {
  const key = th.dataset.key;
  if (!key) continue;
  const button = document.createElement("button");
  button.textContent = th.textContent;
  th.textContent = "";
  th.append(button);
  button.onclick = () => {
    const dir = state.sort && state.sort[0] === key ? -state.sort[1] : 1;
    state.sort = [key, dir];
    for (const other of $("listing").tHead.rows[0].cells) other.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
    render();
  };
}

// --- runs -------------------------------------------------------------------

// Why a run did not complete: the summary's error, else the messages of
// the same run in text form.
async function failure(result, summary, args) {
  if (result.cancelled) return "Cancelled.";
  if (result.trap) return "The program stopped: " + result.trap;
  if (summary && summary.complete) return "";
  if (summary && summary.error) return summary.error;
  const text = await runProgram(args.filter((a) => a !== "-j"));
  return messages(text.console) || "The archive could not be read to its end.";
}

function showSummary(s, testing) {
  if (!s) return;
  const parts = [`${numbers.format(s.files)} file${s.files === 1 ? "" : "s"}`,
    `${numbers.format(s.dirs)} director${s.dirs === 1 ? "y" : "ies"}`,
    `${numbers.format(s.size)} bytes (${numbers.format(s.packed)} packed)`];
  if (testing) parts.push(`${numbers.format(s.failed)} failed`);
  if (s.skipped) parts.push(`${s.skipped} damaged stretch${s.skipped === 1 ? "" : "es"} passed over (${numbers.format(s.skippedBytes)} bytes)`);
  parts.push(s.complete ? "complete" : "not complete");
  $("summary").textContent = (s.archive ? s.archive + ": " : "") + parts.join(", ");
}

const fileCount = () => state.entries.reduce((n, e) => n + (e.kind === "file"), 0);

// The members that failed, by name, for the error box.
function failedMembers() {
  const bad = state.entries.filter(failed);
  if (bad.length === 0) return "";
  const named = bad.slice(0, 20).map((e) => `${e.o.path} (${STATUS_WORDS[e.status] || e.status})`);
  const more = bad.length > 20 ? `, and ${numbers.format(bad.length - 20)} more` : "";
  return `${numbers.format(bad.length)} member${bad.length === 1 ? "" : "s"} failed: ${named.join(", ")}${more}.`;
}

async function list() {
  busy(true);
  setError("");
  $("note").textContent = "";
  state.outputs = null;
  state.tested = null;
  state.filter = null;
  $("filter").value = "";
  const args = ["-l", "-j", ...options(), state.name];
  const result = await runProgram(args);
  const objects = VeltHost.jsonLines(result.console);
  $("descriptions").textContent = "";
  state.entries = [];
  let summary = null;
  for (const o of objects) {
    if (o.summary) summary = o.summary;
    else if (o.type === "description") $("descriptions").textContent += o.text + "\n";
    else if (o.type === "file" || o.type === "dir") state.entries.push({ kind: o.type, o });
    else if (o.type === "skipped") state.entries.push({ kind: "skip", o });
  }
  render();
  $("listing").classList.toggle("hidden", state.entries.length === 0);
  showSummary(summary, false);
  setError(await failure(result, summary, args), result.diagnostics);
  busy(false, "list");
}

// Runs -t -j and gives every file row its status.
async function testRun() {
  const args = ["-t", "-j", ...options(), state.name];
  const result = await runProgram(args, ["Testing", fileCount()]);
  if (result.cancelled) return { result, summary: null, args };
  const objects = VeltHost.jsonLines(result.console);
  let summary = null;
  const files = state.entries.filter((e) => e.kind === "file");
  let i = 0;
  for (const o of objects) {
    if (o.summary) summary = o.summary;
    if (o.type === "file" && i < files.length) files[i++].status = o.status;
  }
  for (; i < files.length; i++) files[i].status = "not reached";
  await inSlices(files.filter((e) => e.el), statusCell);
  showSummary(summary, true);
  state.tested = settingsKey();
  return { result, summary, args };
}

async function test() {
  busy(true);
  setError("");
  const { result, summary, args } = await testRun();
  const why = await failure(result, summary, args);
  setError([failedMembers(), why].filter((t) => t).join("\n"), result.diagnostics);
  busy(false, "test");
}

// The bytes of a name as the program gave it, and the last part of them.
const lastPart = (bytes) => bytes.subarray(bytes.lastIndexOf(0x2f) + 1);
const sameBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
const hexBytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
const encoder = new TextEncoder();

// The output that a file row made: outputs come in the archive's order, so
// each file row takes the next file output when its name is the row's.
function matchOutputs(outputs) {
  const stored = $("codepage").value === "stored";
  let j = 0;
  const files = outputs.filter((o) => !o.dir);
  for (const e of state.entries) {
    if (e.kind !== "file") continue;
    e.output = null;
    if (e.url) URL.revokeObjectURL(e.url);
    e.url = null;
    const o = files[j];
    if (!o) continue;
    const name = stored ? hexBytes(e.o.raw || "") : encoder.encode(e.o.path.split("/").pop());
    if (sameBytes(lastPart(o.raw), name)) {
      e.output = o;
      o.entry = e;
      j++;
    }
  }
}

async function extract() {
  busy(true);
  setError("");
  let tested = null;
  // The statuses say which members can be handed over as good.
  if (state.tested !== settingsKey()) tested = await testRun();
  if (tested && tested.result.cancelled) {
    setError("Cancelled.");
    busy(false, "extract");
    return;
  }
  const result = await runProgram(["-o", ...options(), state.name], ["Extracting", fileCount()], { keep: true });
  setLog(result.console);
  let why = "";
  if (result.cancelled) why = "Cancelled.";
  else if (result.trap) why = "The program stopped: " + result.trap;
  else if (result.status !== 0) why = messages(result.console) || "The archive could not be read to its end.";
  const diagnostics = [...(tested ? tested.result.diagnostics : []), ...result.diagnostics];
  setError([failedMembers(), why].filter((t) => t).join("\n"), diagnostics);
  state.outputs = result.cancelled ? null : result.outputs;
  matchOutputs(result.outputs);
  await inSlices(state.entries.filter((e) => e.el && e.kind === "file"), fileCell);
  busy(false, "extract");
}

function zipName() {
  return state.name.replace(/^\.\//, "").replace(/\.[^.]*$/, "") + ".zip";
}

// What Download all and the folder get: every directory, and each file
// whose member passed its test, or with salvage every file, failed or not.
function handedOver() {
  const salvage = $("salvage").checked;
  return state.outputs.filter((o) => o.dir || salvage || (o.entry && !failed(o.entry)));
}

async function downloadAll() {
  if (!state.outputs) await extract();
  if (!state.outputs) return;
  busy(true);
  const stored = $("codepage").value === "stored";
  const chosen = handedOver();
  const kept = chosen.filter((o) => !o.dir && o.entry && failed(o.entry));
  const left = state.outputs.reduce((n, o) => n + !o.dir, 0) - chosen.reduce((n, o) => n + !o.dir, 0);
  const comment = kept.map((o) => `${STATUS_WORDS[o.entry.status]}: ${o.path}`).join("\n");
  const notes = [];
  const made = await ask({ zip: Int32Array.from(chosen, (o) => o.index), stored,
    comment: comment ? "Members that failed their check:\n" + comment : "" });
  if (!made.zip) {
    setError("The zip could not be made: " + (made.error || "the worker stopped"));
    busy(false, "zip");
    return;
  }
  const renamed = made.renamed;
  if (renamed.length) {
    notes.push(`${renamed.length} name${renamed.length === 1 ? " was" : "s were"} already taken in the zip and got a number: `
      + renamed.map(([from, to]) => `${decoder.decode(from)} → ${decoder.decode(to)}`).join(", "));
  }
  if (kept.length) notes.push(`The zip holds ${kept.length} member${kept.length === 1 ? "" : "s"} that failed (salvaged; the zip's comment names them).`);
  if (left) notes.push(`${left} member${left === 1 ? " that failed is" : "s that failed are"} not in the zip (check "salvage" to have them).`);
  $("note").textContent = notes.join("\n");
  const a = document.createElement("a");
  a.href = URL.createObjectURL(made.zip);
  a.download = zipName();
  document.body.append(a);
  a.click();
  a.remove();
  busy(false, "zip");
}

async function saveToFolder(root) {
  if (!state.outputs) await extract();
  if (!state.outputs) return;
  busy(true);
  // Names as text: two stored names that differ only in bytes shown as
  // U+FFFD would meet, and get a number as in the zip.
  const used = new Set();
  const unique = (p) => {
    let name = p;
    const dot = p.lastIndexOf(".");
    const at = dot > p.lastIndexOf("/") + 1 ? dot : p.length;
    for (let n = 2; used.has(name); n++) name = `${p.slice(0, at)} (${n})${p.slice(at)}`;
    used.add(name);
    return name;
  };
  try {
    for (const o of handedOver()) {
      const names = (o.dir ? o.path : unique(o.path)).split("/").filter((n) => n !== "");
      let dir = root;
      const last = o.dir ? names.length : names.length - 1;
      for (let i = 0; i < last; i++) dir = await dir.getDirectoryHandle(names[i], { create: true });
      if (o.dir) continue;
      const handle = await dir.getFileHandle(names[names.length - 1], { create: true });
      const out = await handle.createWritable();
      await out.write(blobOf(o));
      await out.close();
    }
  } catch (e) {
    setError("Could not save into the folder: " + e.message);
  }
  busy(false, "folder");
}

// --- finding a member: the program's own selection --------------------------

// The box's text as patterns: split at spaces, "quoted" ones kept whole.
function patterns(text) {
  return [...text.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]).filter((p) => p !== "");
}

// Selected entries of a -l -j run with patterns: its rows come in the
// listing's order, a subsequence of the whole listing.
function selected(objects) {
  const taken = new Set();
  let i = 0;
  for (const o of objects) {
    if (o.type !== "file" && o.type !== "dir") continue;
    while (i < state.entries.length) {
      const e = state.entries[i++];
      if (e.o.type === o.type && e.o.path === o.path && e.o.raw === o.raw && e.o.crc === o.crc) {
        taken.add(e);
        break;
      }
    }
  }
  return taken;
}

async function find() {
  const wanted = patterns($("filter").value);
  busy(true);
  // Behind the archive's name such a pattern would be read as a switch.
  const switchLike = wanted.filter((p) => p.startsWith("-"));
  if (switchLike.length) {
    $("note").textContent = `A pattern cannot start with "-" (${switchLike.join(", ")}): write "?" for that character.`;
  } else if (wanted.length === 0) {
    state.filter = null;
    $("note").textContent = "";
  } else {
    const result = await runProgram(["-l", "-j", ...options(), state.name, ...wanted]);
    const objects = VeltHost.jsonLines(result.console);
    state.filter = selected(objects);
    const unmatched = objects.filter((o) => o.type === "unmatched").map((o) => o.pattern);
    $("note").textContent = unmatched.length ? "No member matches: " + unmatched.join(", ") : "";
  }
  render();
  busy(false, "find");
}

// --- a member as text ------------------------------------------------------

// What each byte stands for in a code page, as the program shows it: the
// names of a small archive of empty members, listed with that page. Control
// bytes get the DOS screen's glyphs, as in names.
async function glyphsOf(page) {
  if (state.glyphs.has(page)) return state.glyphs.get(page);
  const bytes = [];
  for (let b = 1; b < 256; b++) if (b < 0x20 || b >= 0x7f) bytes.push(b);
  const archive = [];
  for (let i = 0; i < bytes.length; i += 12) {
    const name = bytes.slice(i, i + 12);
    // Method 2 (stored), the 13-byte name field, sizes 0, a date, CRC 0.
    archive.push(0x1a, 2, ...name, ...new Array(13 - name.length).fill(0), 0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  archive.push(0x1a, 0);
  const files = state.files;
  state.files = [new File([Uint8Array.from(archive)], "GLYPHS.OLM")];
  let result;
  try {
    result = await runProgram(["-l", "-j", page === "437" ? "-e437" : "-e" + page, "GLYPHS.OLM"]);
  } finally {
    state.files = files;
  }
  const table = new Map();
  const shown = VeltHost.jsonLines(result.console).filter((o) => o.type === "file").flatMap((o) => Array.from(o.path));
  if (shown.length === bytes.length) bytes.forEach((b, i) => table.set(b, shown[i]));
  state.glyphs.set(page, table);
  return table;
}

// Line ends and tabs stay; every other control byte is shown as a glyph.
async function asText(bytes) {
  const page = $("codepage").value;
  if (page === "stored") {
    return decoder.decode(bytes).replace(/\r\n?/g, "\n")
      .replace(/[\x00-\x08\x0b-\x1f\x7f]/g, (c) => String.fromCharCode(0x2400 + (c === "\x7f" ? 0x21 : c.charCodeAt(0))));
  }
  const glyphs = await glyphsOf(page);
  let out = "";
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === 0x0d) out += bytes[i + 1] === 0x0a ? "" : "\n";
    else if (b === 0x0a || b === 0x09 || (b >= 0x20 && b < 0x7f)) out += String.fromCharCode(b);
    else out += b === 0 ? "\u2400" : glyphs.get(b) || "\ufffd";
  }
  return out;
}

// The member as a pattern that takes it: the program's wildcards in its
// path (and, with the bytes kept as stored, each byte that is not ASCII)
// become "?", which takes one of them.
function patternFor(e) {
  const stored = $("codepage").value === "stored";
  return Array.from(e.o.path).map((c, i) => (c === "*" || c === "?" || (i === 0 && c === "-") || (stored && c > "\x7e") ? "?" : c)).join("");
}

async function preview(e) {
  inTurn(async () => {
    busy(true);
    let bytes = null;
    let why = "";
    if (e.output) {
      bytes = new Uint8Array(await blobOf(e.output).slice(0, PREVIEW_BYTES).arrayBuffer());
    } else {
      // Which of the members the pattern takes is this one, then only it is read.
      const pattern = patternFor(e);
      const listed = await runProgram(["-l", "-j", ...options(), state.name, pattern]);
      const taken = [...selected(VeltHost.jsonLines(listed.console))].filter((t) => t.kind === "file");
      const at = taken.indexOf(e);
      const result = at < 0 ? null : await runProgram(["-o", ...options(), state.name, "preview", pattern], null, { preview: at });
      const o = result && result.outputs.filter((x) => !x.dir)[at];
      if (o) bytes = new Uint8Array(await blobOf(o).arrayBuffer());
      else why = result && result.cancelled ? "Cancelled." : "The member could not be read.";
    }
    $("preview-title").textContent = e.o.path + (e.o.size > PREVIEW_BYTES ? ` (the first ${numbers.format(PREVIEW_BYTES)} of ${numbers.format(e.o.size)} bytes)` : "");
    $("preview").querySelector("pre").textContent = bytes ? await asText(bytes) : why;
    if (!$("preview").open) $("preview").showModal();
    busy(false, "preview");
  })();
}
$("preview-close").onclick = () => $("preview").close();

// --- choosing the archive -------------------------------------------------

async function choose(files) {
  if (files.length === 0) return;
  state.files = files;
  const heads = await Promise.all(files.map(async (f) => new Uint8Array(await f.slice(0, 2).arrayBuffer())));
  // A name that starts with "-" would be read as a switch.
  const first = VeltHost.firstVolume(files, heads).name;
  state.name = first.startsWith("-") ? "./" + first : first;
  $("chosen").textContent = files.length === 1 ? "Archive: " + state.name
    : `Archive: ${state.name} (${files.length} files: ${files.map((f) => f.name).join(", ")})`;
  $("log").classList.add("hidden");
  await list();
}

for (const page of [...CODE_PAGES, "stored"]) {
  const o = document.createElement("option");
  o.value = page;
  o.textContent = page === "stored" ? "as stored (-e)" : page;
  $("codepage").append(o);
}
if (window.showDirectoryPicker) $("folder").classList.remove("hidden");
// One action at a time, in the order asked for: a changed setting lists
// the archive again before a Test clicked behind it.
let queue = Promise.resolve();
const inTurn = (action) => () => {
  queue = queue.then(action, action);
};
$("pick").onchange = inTurn(() => choose([...$("pick").files]));
$("test").onclick = inTurn(test);
$("extract").onclick = inTurn(extract);
$("zip").onclick = inTurn(downloadAll);
$("filter").onchange = inTurn(() => state.name && find());
// The picker needs the click's user activation: it is asked for at once.
$("folder").onclick = async () => {
  let root;
  try {
    root = await window.showDirectoryPicker({ mode: "readwrite" });
  } catch (e) {
    return;  // declined
  }
  inTurn(() => saveToFolder(root))();
};
// The code page and -c change the listing; the password only what decoding
// makes of the members.
for (const id of ["codepage", "salvage"]) $(id).onchange = inTurn(() => state.name && list());
$("password").oninput = inTurn(() => {
  state.outputs = null;
  state.tested = null;
});
const drop = $("drop");
drop.ondragover = (e) => {
  e.preventDefault();
  drop.classList.add("over");
};
drop.ondragleave = () => drop.classList.remove("over");
drop.ondrop = (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  const files = [...e.dataTransfer.files];
  inTurn(() => choose(files))();
};
document.body.dataset.ready = "1";
