// The Order List's 500-row basic table in headless Chromium, scrolled end to end while one row
// changes every 100 ms: frame-interval p95 and the share of late frames at 60 Hz, printed as JSON.
//   node src/features/order_lists/bench/run_bench.mjs   (KP_BENCH_SECONDS, default 10)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { serveHarness } from "../../../components/data/e2e/serve_harness.mjs";

const { url, browser, close } = await serveHarness(join(dirname(fileURLToPath(import.meta.url)), "order_list_harness.tsx"));
try {
  const page = await browser.newPage({ viewport: { width: 940, height: 690 } });
  await page.goto(url);
  await page.waitForSelector("#box tr[data-row-index]");
  const result = await page.evaluate((s) => window.bench.run(s), Number(process.env.KP_BENCH_SECONDS || 10));
  console.log(JSON.stringify({ ...result, goalLateFramePct: 5 }));
} finally {
  await close();
}
