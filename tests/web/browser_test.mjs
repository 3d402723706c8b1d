// velt.html in Debian's chromium, headless, opened from disk: the file input
// set to an archive, the table against the native program's -l -j, Test
// against its -t -j, "Download all" against its extraction, byte for byte
// and date for date. A screenshot of the sample's page goes to the build
// folder.
//   node browser_test.mjs NATIVE_VELT VELT.HTML WEB_CASES SOURCE_DIR WORK_DIR
// The browser: VELT_CHROMIUM, else chromium on PATH.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { writeManyMembers } from "./many_members.mjs";

process.env.TZ = "UTC";
const [native, html, makeCases, source, work] = process.argv.slice(2).map((p) => path.resolve(p));
const require = createRequire(path.join(source, "web/package.json"));
const puppeteer = require("puppeteer-core");

function findChromium() {
  if (process.env.VELT_CHROMIUM) return process.env.VELT_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const full = path.join(dir, name);
      if (fs.existsSync(full)) return full;
    }
  }
  throw new Error("no chromium on PATH (tools/setup-deps web installs it; VELT_CHROMIUM names another)");
}

fs.rmSync(work, { recursive: true, force: true });
const casesDir = path.join(work, "cases");
const downloads = path.join(work, "downloads");
fs.mkdirSync(casesDir, { recursive: true });
fs.mkdirSync(downloads);
execFileSync(makeCases, [casesDir]);
const cases = JSON.parse(fs.readFileSync(path.join(casesDir, "cases.json"), "utf8"));
const byName = (n) => cases.find((c) => c.name === n);
fs.copyFileSync(path.join(source, "samples/demo.olm"), path.join(casesDir, "demo.olm"));
fs.copyFileSync(path.join(source, "samples/demo.olm"), path.join(casesDir, "-demo.olm"));

function nativeRun(c, args) {
  const dir = path.join(work, "native");
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir);
  // A large file is linked, not copied: sparse, it would not stay so.
  for (const f of c.files) {
    const from = path.join(casesDir, f);
    if (fs.statSync(from).size > 1 << 26) fs.symlinkSync(from, path.join(dir, f));
    else fs.copyFileSync(from, path.join(dir, f));
  }
  const r = spawnSync(native, args, { cwd: dir, env: { ...process.env, TZ: "UTC" }, input: "" });
  const text = r.stdout.toString();
  return { dir, status: r.status, errors: r.stderr.toString().split("\n").filter((l) => l),
    get lines() { return text.split("\n").filter((l) => l).map((l) => JSON.parse(l)); } };
}

// The files below `dir` as [path, hex, [y, m, d, h, min, s]], sorted.
function nativeTree(dir) {
  const out = [];
  const walk = (d, prefix) => {
    for (const name of fs.readdirSync(d).sort()) {
      const full = path.join(d, name);
      const st = fs.statSync(full);
      if (st.isDirectory()) {
        walk(full, prefix + name + "/");
        continue;
      }
      const t = new Date(st.mtimeMs);
      out.push([prefix + name, fs.readFileSync(full).toString("hex"),
        [t.getUTCFullYear(), t.getUTCMonth() + 1, t.getUTCDate(), t.getUTCHours(), t.getUTCMinutes(), t.getUTCSeconds()]]);
    }
  };
  if (fs.existsSync(dir)) walk(dir, "");
  return out.sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

// The zip's files, read by Python's zipfile as a general tool.
function zipTree(zip) {
  return JSON.parse(execFileSync("python3", ["-c", `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps(sorted([i.filename, z.read(i).hex(), list(i.date_time)] for i in z.infolist() if not i.is_dir())))
`, zip]).toString());
}

// The zip's names as their bytes (hex), the UTF-8 flag, the data, and its comment.
function zipNames(zip) {
  return JSON.parse(execFileSync("python3", ["-c", `
import sys, zipfile, json
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps({"comment": z.comment.decode(), "names": [[(i.filename.encode() if i.flag_bits & 0x800 else i.filename.encode("cp437")).hex(),
  i.flag_bits & 0x800, z.read(i).hex()] for i in z.infolist()]}))
`, zip]).toString());
}

async function waitFor(fn, what, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "velt-chromium-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, ignoreDefaultArgs: ["--headless=new"] });
let failures = 0;
try {
  const page = await browser.newPage();
  const scriptErrors = [];
  page.on("pageerror", (e) => scriptErrors.push(String(e)));
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  await page.setViewport({ width: 1100, height: 900 });

  const scenarios = [
    { label: "the sample", c: { name: "demo", archive: "demo.olm", files: ["demo.olm"] }, shot: true },
    { label: "a three-volume set", c: byName("THREE") },
    { label: "a damaged archive", c: byName("D1") },
    { label: "a damaged archive, salvaged", c: byName("D1"), salvage: true },
    { label: "a wrong password", c: byName("GARBLED"), password: "wrong" },
    { label: "a set with a volume missing", c: byName("THREE-MISSING") },
    { label: "stray bytes, passed over with -c", c: byName("STRAY"), salvage: true },
    { label: "a DOS program file", c: byName("PROGRAM") },
    { label: "a garbled archive and its password", c: byName("GARBLED"), password: "secret" },
    { label: "names in code page 850", c: byName("R1"), codepage: "850" },
    { label: "a name that starts with -", c: { name: "dash", archive: "./-demo.olm", files: ["-demo.olm"] } },
    { label: "6 GiB, listed without reading it", c: byName("HUGE") },
  ];
  for (const s of scenarios) {
    try {
      const c = s.c;
      await page.goto(pathToFileURL(html).href);
      await page.waitForSelector("body[data-ready]");
      const last = () => page.evaluate(() => document.body.dataset.last || "");
      const extra = [];
      if (s.password) {
        await page.type("#password", s.password);
        extra.push("-g" + s.password);
      }
      if (s.codepage) {
        await page.select("#codepage", s.codepage);
        extra.push("-e" + s.codepage);
      }
      if (s.salvage) {
        await page.click("#salvage");
        extra.push("-c");
      }
      const input = await page.$("#pick");
      await input.uploadFile(...c.files.map((f) => path.join(casesDir, f)));
      await waitFor(async () => (await last()) === "list", "the listing");

      const listed = nativeRun(c, ["-l", "-j", "-k", ...extra, c.archive]).lines;
      // Sizes in the browser locale's digit grouping.
      const grouped = await page.evaluate((sizes) => sizes.map((n) => (n == null ? "" : new Intl.NumberFormat().format(n))),
        listed.map((o) => o.size));
      const wantRows = listed.map((o, i) => (o.type === "skipped"
        ? [`damaged stretch passed over: ${o.bytes} bytes at offset ${o.offset}, volume ${o.volume}`]
        : ["file", "dir"].includes(o.type) ? [o.path, grouped[i]] : null)).filter((r) => r);
      const rows = await page.$$eval("#listing tbody tr", (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
      assert.deepEqual(rows.map((r) => r.slice(0, r.length === 1 ? 1 : 2)), wantRows, "the table");
      const summary = listed.find((o) => o.summary).summary;
      const error = await page.$eval("#error", (e) => e.textContent);
      assert.equal(error !== "", !summary.complete, `an error shown when the listing is not complete: "${error}"`);
      if (summary.error) assert.equal(error, summary.error);

      // The progress bar counts the bytes read of all the files' sizes.
      const [value, max] = await page.$eval("#progress", (p) => [p.value, p.max]);
      const total = c.files.reduce((n, f) => n + fs.statSync(path.join(casesDir, f)).size, 0);
      assert.ok(max === total && value > 0 && value <= max, `progress ${value} of ${max}, files ${total}`);
      if (c.listOnly) {
        console.log(`ok ${s.label}: ${rows.length} rows`);
        continue;
      }
      await page.click("#test");
      await waitFor(async () => (await last()) === "test", "the test");
      const testRun = nativeRun(c, ["-t", "-j", "-k", ...extra, c.archive]);
      const tested = testRun.lines.filter((o) => o.type === "file");
      const statuses = (await page.$$eval("#listing tbody tr.file td:nth-child(7)", (tds) => tds.map((td) => td.textContent)));
      const words = { ok: "ok", crc: "CRC", damaged: "damaged", truncated: "truncated" };
      assert.deepEqual(statuses.slice(0, tested.length), tested.map((o) => words[o.status]), "the test's statuses");
      // The error box names every member that failed, and shows the
      // program's own lines on standard error (its hints).
      const failedPaths = tested.filter((o) => o.status !== "ok");
      const testError = await page.$eval("#error", (e) => e.textContent);
      for (const o of failedPaths.slice(0, 20)) assert.ok(testError.includes(`${o.path} (${words[o.status]})`), `"${o.path}" named in "${testError}"`);
      // (A line that only repeats what the box says already stands there once.)
      const shown = testError.split("\n");
      for (const line of testRun.errors) {
        assert.ok(shown.includes(line) || shown.includes(line.replace(/^velt: /, "")), `"${line}" shown in "${testError}"`);
      }

      for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
      await page.click("#zip");
      const zipName = c.archive.replace(/\.[^.]*$/, "") + ".zip";
      const zip = path.join(downloads, zipName);
      await waitFor(() => fs.existsSync(zip) && !fs.readdirSync(downloads).some((f) => f.endsWith(".crdownload")), "the zip");
      const extracted = nativeRun(c, ["-o", "-k", ...extra, c.archive, "out"]);
      // A file left undated has the time of its making, on both sides.
      const recent = (d) => Math.abs(Date.UTC(d[0], d[1] - 1, d[2], d[3], d[4], d[5]) - Date.now()) < 3600e3;
      const undated = (list) => list.map(([name, bytes, d]) => [name, bytes, recent(d) ? "now" : d]);
      // A member that failed is handed over only with salvage, and then the
      // zip's comment names it.
      const failedSet = new Set(failedPaths.map((o) => o.path));
      const wantZip = nativeTree(path.join(extracted.dir, "out")).filter(([name]) => s.salvage || !failedSet.has(name));
      assert.deepEqual(undated(zipTree(zip)), undated(wantZip), "the zip's members");
      const comment = zipNames(zip).comment;
      const kept = s.salvage ? failedPaths.filter((o) => wantZip.some(([name]) => name === o.path)) : [];
      assert.equal(comment, kept.length ? ["Members that failed their check:", ...kept.map((o) => `${words[o.status]}: ${o.path}`)].join("\n") : "",
        "the zip's comment");
      const note = await page.$eval("#note", (e) => e.textContent);
      if (!s.salvage && failedPaths.length) assert.match(note, /not in the zip/, "the page says what it left out");
      assert.deepEqual(scriptErrors, [], "script errors");
      if (s.shot) await page.screenshot({ path: path.join(path.dirname(work), "velt-page.png"), fullPage: true });
      console.log(`ok ${s.label}: ${rows.length} rows`);
    } catch (e) {
      failures++;
      console.log(`FAIL ${s.label}\n${e.stack}\nscript errors: ${scriptErrors.join("\n") || "none"}`);
      scriptErrors.length = 0;
    }
  }

  // --- the page's own behaviour, beyond what the program reports -----------
  const shots = path.dirname(work);
  const done = () => page.evaluate(() => Number(document.body.dataset.done || 0));
  // Does `step` and waits until the page has finished the action `name`.
  async function act(name, step, ms) {
    const before = await done();
    await step();
    await waitFor(async () => (await done()) > before && (await page.evaluate(() => document.body.dataset.last)) === name, name, ms);
  }
  async function open(files, setup = async () => {}) {
    await page.goto(pathToFileURL(html).href);
    await page.waitForSelector("body[data-ready]");
    await setup();
    const input = await page.$("#pick");
    await act("list", () => input.uploadFile(...files));
  }
  const cells = (n) => page.$$eval(`#listing tbody tr td:nth-child(${n})`, (tds) => tds.map((td) => td.textContent));
  const rowCount = () => page.$$eval("#listing tbody tr", (trs) => trs.length);
  const many = { name: "MANY", archive: "MANY.OLM", files: ["MANY.OLM"] };
  writeManyMembers(path.join(casesDir, "MANY.OLM"), 10000);
  const demoFiles = [path.join(casesDir, "demo.olm")];
  const demoCase = { name: "demo", archive: "demo.olm", files: ["demo.olm"] };

  const checks = [
    ["10,000 members: rows made as they come into view, a count of members done", async () => {
      await open([path.join(casesDir, "MANY.OLM")]);
      const first = await rowCount();
      assert.ok(first > 0 && first <= 200, `${first} row elements for 10,000 members at first`);
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await waitFor(async () => (await rowCount()) > first, "more rows after scrolling");
      await act("test", () => page.click("#test"));
      const count = await page.$eval("#count", (e) => e.textContent);
      const ten = await page.evaluate(() => new Intl.NumberFormat().format(10000));
      assert.equal(count, `Testing: ${ten} of ${ten} members done`);
      assert.ok((await rowCount()) < 10000, "still not every row made");
    }],
    ["finding members: the program's own selection", async () => {
      await open([path.join(casesDir, "MANY.OLM")]);
      for (const box of ["F0000?.TXT f09999.txt", "*99?.TXT NOPE*", "\"F0012*\""]) {
        await page.$eval("#filter", (e) => { e.value = ""; });
        await page.type("#filter", box);
        await act("find", () => page.keyboard.press("Enter"));
        const patterns = [...box.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]);
        const want = nativeRun(many, ["-l", "-j", "-k", "MANY.OLM", ...patterns]).lines;
        const wantPaths = want.filter((o) => o.type === "file").map((o) => o.path);
        // Everything the filter took, made by scrolling to the end.
        for (let i = 0; i < 200 && (await rowCount()) < Math.min(wantPaths.length, 10000); i++) {
          await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
          await new Promise((r) => setTimeout(r, 20));
        }
        assert.deepEqual(await cells(1), wantPaths, `the rows for ${box}`);
        const unmatched = want.filter((o) => o.type === "unmatched").map((o) => o.pattern);
        const note = await page.$eval("#note", (e) => e.textContent);
        assert.equal(note, unmatched.length ? "No member matches: " + unmatched.join(", ") : "", "unmatched patterns");
      }
      await page.$eval("#filter", (e) => { e.value = ""; });
      await page.type("#filter", "-o");
      await act("find", () => page.keyboard.press("Enter"));
      assert.match(await page.$eval("#note", (e) => e.textContent), /cannot start with "-"/, "a pattern read as a switch");
    }],
    ["columns sort on a click", async () => {
      await open([path.join(casesDir, "MANY.OLM")]);
      const listed = nativeRun(many, ["-l", "-j", "-k", "MANY.OLM"]).lines.filter((o) => o.type === "file");
      const bySize = listed.map((o, i) => [o.size, i, o.path]).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
      await page.click("th[data-key=size] button");
      assert.deepEqual((await cells(1)).slice(0, 100), bySize.slice(0, 100).map((x) => x[2]), "smallest first");
      assert.equal(await page.$eval("th[data-key=size]", (th) => th.getAttribute("aria-sort")), "ascending");
      await page.click("th[data-key=size] button");
      const down = listed.map((o, i) => [o.size, i, o.path]).sort((a, b) => b[0] - a[0] || a[1] - b[1]);
      assert.deepEqual((await cells(1)).slice(0, 100), down.slice(0, 100).map((x) => x[2]), "largest first");
      await page.click("th[data-key=path] button");
      assert.deepEqual((await cells(1)).slice(0, 3), ["F00000.TXT", "F00001.TXT", "F00002.TXT"], "by path");
    }],
    ["Cancel ends a run", async () => {
      await open([path.join(casesDir, "HUGE.OLM")]);
      const before = await done();
      await page.click("#test");
      await page.waitForSelector("#running:not(.idle)");
      await waitFor(() => page.$eval("#progress", (p) => p.value > 0), "the test under way");
      const started = Date.now();
      await page.click("#cancel");
      await waitFor(async () => (await done()) > before, "the cancelled test", 10000);
      assert.ok(Date.now() - started < 5000, "Cancel took its time");
      assert.equal(await page.evaluate(() => document.body.dataset.last), "test");
      assert.equal(await page.$eval("#error", (e) => e.textContent), "Cancelled.");
      // A new worker takes the next run.
      const input = await page.$("#pick");
      await act("list", () => input.uploadFile(...demoFiles));
      assert.equal((await cells(1))[0], "WELCOME.TXT", "listed after the cancel");
    }],
    ["screen readers and folders", async () => {
      await open(demoFiles);
      assert.equal(await page.$eval("#progress", (p) => p.getAttribute("aria-label")), "Bytes of the archive read");
      const method = await page.$$eval("#listing tbody tr.dir td:nth-child(4)", (tds) => tds.map((td) => td.textContent));
      assert.deepEqual(method, ["folder"], "a directory's method cell");
      await act("extract", () => page.click("#extract"));
      const links = await page.$$eval("#listing a[download]", (as) => as.map((a) => a.getAttribute("aria-label")));
      const files = nativeRun(demoCase, ["-l", "-j", "demo.olm"]).lines.filter((o) => o.type === "file").map((o) => "Save " + o.path);
      assert.deepEqual(links, files, "each save link named by its member");
      const statuses = await page.$$eval("#listing tbody tr.file td:nth-child(7)", (tds) => tds.map((td) => td.textContent));
      assert.ok(statuses.every((t) => t === "ok"), "status cells in words");
    }],
    ["a member as text", async () => {
      await open(demoFiles);
      const extracted = nativeRun(demoCase, ["-o", "demo.olm", "out"]);
      const text = (name) => fs.readFileSync(path.join(extracted.dir, "out", name), "latin1").replace(/\r\n/g, "\n");
      const view = async (name) => {
        const rows = await cells(1);
        const buttons = await page.$$("#listing tbody tr td:nth-child(8) button");
        const fileRows = (await page.$$eval("#listing tbody tr", (trs) => trs.map((tr) => tr.className)));
        const at = rows.filter((r, i) => fileRows[i] === "file").indexOf(name);
        await act("preview", () => buttons[at].click());
        const shown = await page.$eval("#preview pre", (e) => e.textContent);
        await page.click("#preview-close");
        return shown;
      };
      assert.equal(await view("DOCS/USAGE.TXT"), text("DOCS/USAGE.TXT"), "read for the preview");
      // Binary data: every control byte but line ends and tabs as a glyph.
      const bitmap = await view("STRIPES.BMP");
      assert.doesNotMatch(bitmap, /[\x00-\x08\x0b-\x1f\x7f]/, "a control byte shown as it is");
      assert.ok(bitmap.startsWith("BMv\u2660\u2400\u2400"), `the bitmap's head: ${JSON.stringify(bitmap.slice(0, 8))}`);
      await act("extract", () => page.click("#extract"));
      assert.equal(await view("DOCS/USAGE.TXT"), text("DOCS/USAGE.TXT"), "from the extracted file");
      assert.equal(await view("NOTES.TXT"), text("NOTES.TXT"));
    }],
    ["stored names kept apart in the zip", async () => {
      await open([path.join(casesDir, "NAMES.OLM")], () => page.select("#codepage", "stored"));
      for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
      await act("zip", () => page.click("#zip"));
      const zip = path.join(downloads, "NAMES.zip");
      await waitFor(() => fs.existsSync(zip) && !fs.readdirSync(downloads).some((f) => f.endsWith(".crdownload")), "the zip");
      const hex = (t) => Buffer.from(t, "latin1").toString("hex");
      assert.deepEqual(zipNames(zip).names, [
        ["41812e545854", 0, hex("first\r\n")], ["41822e545854", 0, hex("second\r\n")],
        [hex("SAME.TXT"), 0, hex("one\r\n")], [hex("SAME (2).TXT"), 0, hex("two\r\n")],
        [hex("NOEXT"), 0, hex("x")], [hex("NOEXT (2)"), 0, hex("y")]]);
      const note = await page.$eval("#note", (e) => e.textContent);
      assert.match(note, /SAME\.TXT → SAME \(2\)\.TXT/, `the page says so: ${note}`);
      // Translated, the names are UTF-8 with the flag.
      await act("list", () => page.select("#codepage", "850"));
      for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
      await act("zip", () => page.click("#zip"));
      await waitFor(() => fs.existsSync(zip) && !fs.readdirSync(downloads).some((f) => f.endsWith(".crdownload")), "the zip");
      assert.deepEqual(zipNames(zip).names.slice(0, 2).map((n) => n.slice(0, 2)),
        [[Buffer.from("Aü.TXT").toString("hex"), 0x800], [Buffer.from("Aé.TXT").toString("hex"), 0x800]]);
    }],
    ["a phone, and the dark", async () => {
      await page.setViewport({ width: 390, height: 844 });
      try {
        await open(demoFiles);
        await act("test", () => page.click("#test"));
        const [wide, display] = await page.evaluate(() => [document.scrollingElement.scrollWidth,
          getComputedStyle(document.querySelector("#listing tbody tr")).display]);
        assert.ok(wide <= 390, `the page is ${wide} px wide at 390`);
        assert.equal(display, "block", "one block per member");
        await page.screenshot({ path: path.join(shots, "velt-page-phone.png"), fullPage: true });
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
        const [r, g, b] = (await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).match(/\d+/g).map(Number);
        assert.ok(r + g + b < 150, `a dark background: ${r} ${g} ${b}`);
        await page.screenshot({ path: path.join(shots, "velt-page-phone-dark.png"), fullPage: true });
        await page.setViewport({ width: 1100, height: 900 });
        await page.screenshot({ path: path.join(shots, "velt-page-dark.png"), fullPage: true });
      } finally {
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
        await page.setViewport({ width: 1100, height: 900 });
      }
    }],
  ];
  for (const [label, run] of checks) {
    try {
      await run();
      assert.deepEqual(scriptErrors, [], "script errors");
      console.log(`ok ${label}`);
    } catch (e) {
      failures++;
      console.log(`FAIL ${label}\n${e.stack}\nscript errors: ${scriptErrors.join("\n") || "none"}`);
      scriptErrors.length = 0;
    }
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exitCode = failures === 0 ? 0 : 1;
