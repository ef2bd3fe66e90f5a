// A harness page for the browser checks and benches: built with Vite into a temporary folder, served
// on 127.0.0.1, with Debian's Chromium (playwright-core) to drive it.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "../../../..");
const require = createRequire(join(web, "package.json"));

/** The page of `entry` at `url`, the browser, and `close()` that ends both and removes the build. */
export async function serveHarness(entry) {
  const { build } = await import(require.resolve("vite"));
  const { chromium } = require("playwright-core");
  const out = mkdtempSync(join(tmpdir(), "kp-harness-"));
  await build({
    configFile: false,
    root: web,
    logLevel: "warn",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      outDir: out,
      emptyOutDir: true,
      lib: { entry, formats: ["es"], fileName: () => "harness.js" },
      cssCodeSplit: false,
      // A profiled bench names the page's functions.
      minify: !process.env.KP_BENCH_PROFILE,
    },
  });
  const css = ["style.css", "harness.css", "kovraplus-web.css"].find((f) => {
    try {
      readFileSync(join(out, f));
      return true;
    } catch {
      return false;
    }
  });
  writeFileSync(
    join(out, "index.html"),
    `<!doctype html><html><head><meta charset="utf-8">${css ? `<link rel="stylesheet" href="/${css}">` : ""}</head>` +
      `<body style="margin:0;background:#000"><div id="root"></div><script type="module" src="/harness.js"></script></body></html>`,
  );

  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const server = createServer((req, res) => {
    const path = normalize(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    if (path.includes("..")) return res.writeHead(404).end();
    try {
      const body = readFileSync(join(out, path));
      res.writeHead(200, { "content-type": types[path.slice(path.lastIndexOf("."))] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;

  const browser = await chromium.launch({
    executablePath: process.env.KOVRAPLUS_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}
