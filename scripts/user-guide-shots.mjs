// Makes the user guide's pictures from the real window's screenshots of a run (real-window/ of the
// build folder): each named one scaled down and its colours rounded, so that it stays a few dozen KB,
// written to docs/images/. Chromium does the drawing; nothing here is drawn by hand.
//
//   node scripts/user-guide-shots.mjs <build/real-window> <docs/images>
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const [from, to] = process.argv.slice(2);
if (!from || !to) {
  console.error("usage: node scripts/user-guide-shots.mjs <screenshots folder> <images folder>");
  process.exit(2);
}
// The guide's picture of each step, by the start of the step's screenshot name.
const PICTURES = {
  "01-": "guide-first-workspace.png",
  "02-": "guide-order-book.png",
  "05-": "guide-order-list.png",
  "06-": "guide-portfolio.png",
  "07-": "guide-stock-detail.png",
  "12-": "guide-fund-portfolio.png",
};
const SCALE = 0.6;
// Levels kept of each colour channel: the flat colours of the widgets survive, and the file shrinks.
const LEVELS = 8;

const shots = existsSync(from) ? readdirSync(from) : [];
const browser = await chromium.launch({ executablePath: process.env.KOVRAPLUS_CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
let failed = false;
try {
  const page = await browser.newPage();
  mkdirSync(to, { recursive: true });
  for (const [prefix, name] of Object.entries(PICTURES)) {
    const shot = shots.find((s) => s.startsWith(prefix));
    if (!shot) {
      console.error(`no screenshot ${prefix}* in ${from}`);
      failed = true;
      continue;
    }
    const png = readFileSync(join(from, shot)).toString("base64");
    const out = await page.evaluate(
      async ([data, scale, levels]) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = Math.round(image.width * scale);
        canvas.height = Math.round(image.height * scale);
        const g = canvas.getContext("2d");
        g.imageSmoothingQuality = "high";
        g.drawImage(image, 0, 0, canvas.width, canvas.height);
        const pixels = g.getImageData(0, 0, canvas.width, canvas.height);
        const step = 255 / (levels - 1);
        for (let i = 0; i < pixels.data.length; i++) {
          pixels.data[i] = i % 4 === 3 ? 255 : Math.round(Math.round(pixels.data[i] / step) * step);
        }
        g.putImageData(pixels, 0, 0);
        return canvas.toDataURL("image/png").slice("data:image/png;base64,".length);
      },
      [png, SCALE, LEVELS],
    );
    const bytes = Buffer.from(out, "base64");
    writeFileSync(join(to, name), bytes);
    console.log(`${name}: ${Math.round(bytes.length / 1024)} KB (from ${shot})`);
  }
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
