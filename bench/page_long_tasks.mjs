// The page's longest main-thread tasks with many members: velt.html in
// Debian's chromium, headless, over an archive of COUNT small members,
// through the listing, scrolling to the table's end, Test, Extract and
// "Download all". A PerformanceObserver for long tasks (50 ms and more)
// records every task the page's own thread ran; the table shows the
// longest of each step and their count. Target: no task over 100 ms.
//   node bench/page_long_tasks.mjs [VELT.HTML] [COUNT] [ROUNDS]
// Defaults: build-web/velt.html, 10000 members, 3 rounds (the table shows
// the worst round). The browser: VELT_CHROMIUM, else chromium on PATH.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { manyMembers } from "../tests/web/many_members.mjs";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const html = path.resolve(process.argv[2] || path.join(root, "build-web/velt.html"));
const count = Number(process.argv[3] || 10000);
const rounds = Number(process.argv[4] || 3);
const require = createRequire(path.join(root, "web/package.json"));
const puppeteer = require("puppeteer-core");

function findChromium() {
  if (process.env.VELT_CHROMIUM) return process.env.VELT_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
    }
  }
  console.error("page_long_tasks: no chromium on PATH (tools/setup-deps web installs it)");
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "velt-page-bench-"));
const archive = path.join(work, "MANY.OLM");
fs.writeFileSync(archive, manyMembers(count));
const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking", `--user-data-dir=${path.join(work, "profile")}`];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, ignoreDefaultArgs: ["--headless=new"] });
const steps = ["list", "scroll", "test", "extract", "zip"];
const worst = Object.fromEntries(steps.map((s) => [s, { longest: 0, count: 0, wall: 0 }]));
try {
  for (let round = 0; round < rounds; round++) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 900 });
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.evaluateOnNewDocument(() => {
      window.__tasks = [];
      new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__tasks.push(e.duration); })
        .observe({ type: "longtask", buffered: true });
    });
    await page.goto(pathToFileURL(html).href);
    await page.waitForSelector("body[data-ready]");
    const done = () => page.evaluate(() => Number(document.body.dataset.done || 0));
    const measure = async (step, action, finished) => {
      await page.evaluate(() => { window.__tasks = []; });
      const start = Date.now();
      await action();
      await finished();
      // The observer reports a task once it has ended.
      await new Promise((r) => setTimeout(r, 300));
      const tasks = await page.evaluate(() => window.__tasks);
      const w = worst[step];
      w.longest = Math.max(w.longest, ...tasks, 0);
      w.count = Math.max(w.count, tasks.length);
      w.wall = Math.max(w.wall, Date.now() - start);
    };
    const action = (name, click) => measure(name, async () => {
      page.__before = await done();
      await click();
    }, () => page.waitForFunction((b, n) => Number(document.body.dataset.done || 0) > b && document.body.dataset.last === n,
      { timeout: 600000 }, page.__before, name));
    const input = await page.$("#pick");
    await action("list", () => input.uploadFile(archive));
    await measure("scroll", async () => {
      for (let i = 0; i < 20; i++) {
        await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
        await new Promise((r) => setTimeout(r, 50));
      }
    }, async () => {});
    await action("test", () => page.click("#test"));
    await action("extract", () => page.click("#extract"));
    for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f));
    // The old page ends "Download all" without an action name of its own.
    await measure("zip", () => page.click("#zip"), () => new Promise((resolve) => {
      const poll = () => (fs.readdirSync(downloads).some((f) => f.endsWith(".zip")) ? resolve() : setTimeout(poll, 20));
      poll();
    }));
    await page.close();
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`velt.html over ${count} members, worst of ${rounds} rounds; long tasks are 50 ms or more, target 100 ms`);
console.log("| step | longest task (ms) | long tasks | step's time (ms) |");
console.log("|---|---|---|---|");
for (const s of steps) console.log(`| ${s} | ${Math.round(worst[s].longest)} | ${worst[s].count} | ${worst[s].wall} |`);
const longest = Math.max(...steps.map((s) => worst[s].longest));
console.log(`longest: ${Math.round(longest)} ms (${longest <= 100 ? "within" : "over"} the target)`);
