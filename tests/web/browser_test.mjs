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
  for (const f of c.files) fs.copyFileSync(path.join(casesDir, f), path.join(dir, f));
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
      for (const line of testRun.errors) assert.ok(testError.split("\n").includes(line), `"${line}" shown in "${testError}"`);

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
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exitCode = failures === 0 ? 0 : 1;
