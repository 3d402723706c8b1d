// Makes the one-file page: node make_page.mjs VELT.WASM OUT.HTML
// The module goes in gzipped, as base64 (the page unpacks it with the
// browser's DecompressionStream), the worker's script as text that the page
// starts from a Blob URL (a page opened from disk can start no other), and
// the page's own scripts inline.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
const read = (name) => fs.readFileSync(path.join(here, name), "utf8");
// Comment lines and indentation cost bytes on every load.
const squeeze = (js) => js.split("\n").map((l) => l.trim()).filter((l) => l !== "" && !l.startsWith("//")).join("\n");
const script = (attrs, text) => `<script${attrs}>\n${text.replace(/<\/script/gi, "<\\/script")}\n</script>`;

const [wasmPath, outPath] = process.argv.slice(2);
const wasm = zlib.gzipSync(fs.readFileSync(wasmPath), { level: 9 }).toString("base64");
const scripts = [
  script(' id="velt-wasm" type="application/gzip"', wasm),
  script(' id="velt-worker" type="text/plain"', squeeze(read("host.js") + "\n" + read("zip.js") + "\n" + read("worker.js"))),
  script("", squeeze(read("host.js") + "\n" + read("page.js"))),
].join("\n");
const page = read("page.html").replace("<!--SCRIPTS-->", () => scripts);
fs.writeFileSync(outPath, page);
