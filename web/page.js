// The page: picks the archive among the dropped files, runs the program in
// the worker (-l -j to list, -t -j to test, -o -k to extract) and shows what
// it reports, in its own words.
"use strict";

const $ = (id) => document.getElementById(id);
const CODE_PAGES = ["437", "737", "775", "850", "852", "855", "857", "860", "861", "862", "863", "865", "866", "869"];
const STATUS_WORDS = { ok: "ok", crc: "CRC", damaged: "damaged", truncated: "truncated" };

const wasm = Uint8Array.from(atob($("velt-wasm").textContent.trim()), (c) => c.charCodeAt(0));
const worker = new Worker(URL.createObjectURL(new Blob([$("velt-worker").textContent], { type: "text/javascript" })));
let wasmSent = false;
let nextId = 1;
const waiting = new Map();

worker.onmessage = (event) => {
  const m = event.data;
  const job = waiting.get(m.id);
  if (!job) return;
  if (m.progress) {
    const [done, total] = m.progress;
    $("progress").max = total || 1;
    $("progress").value = done;
    return;
  }
  waiting.delete(m.id);
  job(m);
};

// A worker that cannot start or run (no WebAssembly, say) fails every run
// that waits for it, in words.
worker.onerror = (event) => {
  event.preventDefault();
  for (const [id, job] of waiting) {
    waiting.delete(id);
    job({ error: event.message || "the worker stopped" });
  }
};
window.onerror = (message) => setError("The page failed: " + message);

const state = { files: [], name: null, rows: [], outputs: null, busy: false };

function runProgram(args) {
  const id = nextId++;
  const message = { id, args, files: state.files };
  if (!wasmSent) {
    message.wasm = wasm;
    wasmSent = true;
  }
  $("progress").classList.remove("hidden");
  $("progress").value = 0;
  return new Promise((resolve) => {
    waiting.set(id, (m) => {
      $("progress").classList.add("hidden");
      resolve(m.error ? { status: 255, console: new Uint8Array(0), outputs: [], trap: m.error } : m);
    });
    worker.postMessage(message);
  });
}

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

function setError(text) {
  $("error").textContent = text || "";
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
  for (const id of ["test", "extract", "zip", "folder"]) $(id).disabled = !state.name;
  document.body.classList.toggle("busy", on);
}

function hex4(n) {
  return "0x" + n.toString(16).toUpperCase().padStart(4, "0");
}

function dateText(o) {
  if (o.date === null) return "invalid (" + hex4(o.dosdate) + " " + hex4(o.dostime) + ")";
  return o.date ? o.date.replace("T", " ") : "";
}

function cell(row, text, cls) {
  const td = row.insertCell();
  td.textContent = text == null ? "" : String(text);
  if (cls) td.className = cls;
  return td;
}

// Why a run did not complete: the summary's error, else the messages of
// the same run in text form.
async function failure(result, summary, args) {
  if (result.trap) return "The program stopped: " + result.trap;
  if (summary && summary.complete) return "";
  if (summary && summary.error) return summary.error;
  const text = await runProgram(args.filter((a) => a !== "-j"));
  return messages(text.console) || "The archive could not be read to its end.";
}

function showSummary(s, testing) {
  if (!s) return;
  const parts = [`${s.files} file${s.files === 1 ? "" : "s"}`, `${s.dirs} director${s.dirs === 1 ? "y" : "ies"}`,
    `${s.size} bytes (${s.packed} packed)`];
  if (testing) parts.push(`${s.failed} failed`);
  if (s.skipped) parts.push(`${s.skipped} damaged stretch${s.skipped === 1 ? "" : "es"} passed over (${s.skippedBytes} bytes)`);
  parts.push(s.complete ? "complete" : "not complete");
  $("summary").textContent = (s.archive ? s.archive + ": " : "") + parts.join(", ");
}

async function list() {
  busy(true);
  setError("");
  state.outputs = null;
  const args = ["-l", "-j", ...options(), state.name];
  const result = await runProgram(args);
  const objects = VeltHost.jsonLines(result.console);
  const body = $("listing").tBodies[0];
  body.textContent = "";
  $("descriptions").textContent = "";
  state.rows = [];
  let summary = null;
  for (const o of objects) {
    if (o.summary) {
      summary = o.summary;
    } else if (o.type === "description") {
      $("descriptions").textContent += o.text + "\n";
    } else if (o.type === "file" || o.type === "dir") {
      const row = body.insertRow();
      row.className = o.type;
      cell(row, o.path, "path");
      cell(row, o.size, "n");
      cell(row, o.packed, "n");
      cell(row, o.method, "n");
      cell(row, dateText(o));
      cell(row, o.crc);
      const status = cell(row, "");
      const file = cell(row, "");
      if (o.type === "file") state.rows.push({ object: o, status, file });
    } else if (o.type === "skipped") {
      const row = body.insertRow();
      row.className = "skip";
      cell(row, `damaged stretch passed over: ${o.bytes} bytes at offset ${o.offset}, volume ${o.volume}`, "path").colSpan = 8;
    }
  }
  $("listing").classList.toggle("hidden", body.rows.length === 0);
  showSummary(summary, false);
  setError(await failure(result, summary, args));
  busy(false, "list");
}

async function test() {
  busy(true);
  setError("");
  const args = ["-t", "-j", ...options(), state.name];
  const result = await runProgram(args);
  const objects = VeltHost.jsonLines(result.console);
  let i = 0;
  let summary = null;
  for (const row of state.rows) row.status.textContent = "";
  for (const o of objects) {
    if (o.summary) summary = o.summary;
    if (o.type !== "file" || i >= state.rows.length) continue;
    const row = state.rows[i++];
    row.status.textContent = STATUS_WORDS[o.status] || o.status;
    row.status.className = o.status;
  }
  for (; i < state.rows.length; i++) state.rows[i].status.textContent = "not reached";
  showSummary(summary, true);
  setError(await failure(result, summary, args));
  busy(false, "test");
}

async function extract() {
  busy(true);
  setError("");
  const result = await runProgram(["-o", ...options(), state.name]);
  setLog(result.console);
  if (result.trap) setError("The program stopped: " + result.trap);
  else if (result.status !== 0) setError(messages(result.console) || "The archive could not be read to its end.");
  state.outputs = result.outputs;
  const byPath = new Map();
  for (const o of result.outputs) if (!o.dir) byPath.set(o.path, o);
  for (const row of state.rows) {
    row.file.textContent = "";
    const o = byPath.get(row.object.path);
    if (!o) continue;
    const a = document.createElement("a");
    a.href = URL.createObjectURL(o.blob);
    a.download = o.path.split("/").pop();
    a.textContent = "save";
    row.file.append(a);
  }
  busy(false, "extract");
}

function zipName() {
  return state.name.replace(/^\.\//, "").replace(/\.[^.]*$/, "") + ".zip";
}

async function downloadAll() {
  if (!state.outputs) await extract();
  const entries = state.outputs.map((o) => ({
    name: o.path, dir: o.dir, size: o.size, crc: o.crc, date: o.date, time: o.time, data: o.blob,
  }));
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob(VeltZip.build(entries), { type: "application/zip" }));
  a.download = zipName();
  document.body.append(a);
  a.click();
  a.remove();
}

async function saveToFolder(root) {
  if (!state.outputs) await extract();
  busy(true);
  try {
    for (const o of state.outputs) {
      const names = o.path.split("/").filter((n) => n !== "");
      let dir = root;
      const last = o.dir ? names.length : names.length - 1;
      for (let i = 0; i < last; i++) dir = await dir.getDirectoryHandle(names[i], { create: true });
      if (o.dir) continue;
      const handle = await dir.getFileHandle(names[names.length - 1], { create: true });
      const out = await handle.createWritable();
      await out.write(o.blob);
      await out.close();
    }
  } catch (e) {
    setError("Could not save into the folder: " + e.message);
  }
  busy(false, "folder");
}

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
