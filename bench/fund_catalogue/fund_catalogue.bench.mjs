// All Mutual Funds with 1,000 funds in Chromium against the real core (loopback transport) and the
// sandbox broker started with --funds 1000: the first draw of the widget (menu click to its first
// row on screen), a sort by the one-year return and a filter by fund type (click to the frame that
// shows the new rows), each repeated and given as median and slowest in ms; then the table scrolled
// from top to bottom and back a few rows a frame, with requestAnimationFrame recording every frame
// interval: the late frames (over 1.5 frames at 60 Hz; goal < 5 %). Prints the figures against the
// goals; fails only when it measured nothing.
//
// Started by bench/fund_catalogue/run through tests/e2e/browser/run (which starts the program).
//   KOVRAPLUS_BENCH_ROUNDS   how often each of the draw, the sort and the filter is timed (default 5)
//   KOVRAPLUS_BENCH_PROFILE  a folder: the page's JavaScript profile (.cpuprofile) and main-thread
//                            trace of the scroll are saved there, and their heaviest entries printed
//   KOVRAPLUS_BENCH_LAYERS   set: the compositor's layers are printed after the scroll
//   KOVRAPLUS_BENCH_POINTER  "away": the pointer rests outside the table while it scrolls, so that
//                            no row is lit: what the lit row under a resting pointer costs a frame
//   KOVRAPLUS_BENCH_WEB_DIST a folder of the page's built files (npm run build -- --outDir DIR): the
//                            page is served from there instead of the program's own assets
import { serveFrom, startLayers, startProfile } from "../support/page_profile.mjs";
import { invoke, launchBrowser, openPage, signInToStock, startSandbox } from "../../tests/e2e/browser/support.mjs";

const FUNDS = 1000;
const ROUNDS = Number(process.env.KOVRAPLUS_BENCH_ROUNDS) > 0 ? Number(process.env.KOVRAPLUS_BENCH_ROUNDS) : 5;
const FRAME_MS = 1000 / 60;
const LATE_MS = FRAME_MS * 1.5;
const FUND_ACCOUNT = "0010001F";
const ID = "mtl-all-mutual-funds";

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (v) => `${v.toFixed(1)} ms`;
const figures = (v) => `median ${ms(median(v))}, slowest ${ms(Math.max(...v))} (${v.length} times)`;

async function main() {
  const servers = await startSandbox({ market: true, brokerArgs: ["--funds", String(FUNDS)] });
  if (servers.missing) throw new Error(`no sandbox broker at ${servers.missing}`);
  // A page the bench serves itself is not the program's answer: Chromium would count it a public
  // page and refuse its socket to 127.0.0.1.
  const dist = process.env.KOVRAPLUS_BENCH_WEB_DIST;
  const browser = await launchBrowser(dist ? ["--disable-features=LocalNetworkAccessChecks"] : []);
  try {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    if (dist) await serveFrom(context, dist);
    const page = await context.newPage();
    page.setDefaultTimeout(120000);
    await signInToStock(page);
    const panel = await openPage(context, "panel");
    await page.bringToFront();
    const header = page.locator('[data-testid="layout-header"]');
    await header.getByTestId("account-selector").click();
    await header.getByTestId(`account-${FUND_ACCOUNT}`).click();
    await page.waitForSelector('[data-screen="MutualScreen"]');
    // The broker makes its catalogue on the first ask; the page's own load at sign-in waits on it.
    const answer = await invoke(panel, "get_asmg_product_list_new", { clearCache: "0" });
    if (!answer.ok || answer.value.length !== FUNDS) throw new Error(`the catalogue holds ${answer.ok ? answer.value.length : JSON.stringify(answer.value)} funds`);
    const widget = page.locator(`[data-screen="MutualScreen"] [data-testid="widget-${ID}"]`);
    const rowsSelector = '[data-testid="all-mutual-funds"] tr[data-row-index]';

    // The page's time now, then `act`, then the page's time at the first frame whose drawn rows
    // (their codes, in order) differ from `before`.
    const codesOf = (sel) => [...document.querySelectorAll(sel)].map((r) => r.querySelector("td:nth-child(2)")?.textContent?.trim() ?? "").join(",");
    const drawnCodes = () => page.evaluate(codesOf, rowsSelector);
    const timed = async (act, before) => {
      const t0 = await page.evaluate(() => performance.now());
      await act();
      const t1 = await page.waitForFunction(
        ({ sel, before }) => {
          const now = [...document.querySelectorAll(sel)].map((r) => r.querySelector("td:nth-child(2)")?.textContent?.trim() ?? "").join(",");
          return now !== before && now !== "" ? performance.now() : false;
        },
        { sel: rowsSelector, before },
        { polling: "raf", timeout: 120000 },
      );
      return (await t1.jsonValue()) - t0;
    };

    // First draw: menu click to the first row, the widget closed between rounds.
    const draws = [];
    for (let i = 0; i < ROUNDS; i++) {
      draws.push(
        await timed(
          async () => {
            await header.getByRole("button", { name: "Product", exact: true }).first().click();
            await header.locator('[role="menu"]').last().getByRole("menuitem", { name: "All Mutual Funds", exact: true }).first().click();
          },
          "",
        ),
      );
      if (i < ROUNDS - 1) {
        await widget.getByRole("button", { name: "Close", exact: true }).click();
        await widget.waitFor({ state: "detached" });
      }
    }

    // Sort: each click of the one-year return's header to the frame whose rows differ.
    const sorts = [];
    const oneYear = widget.locator('th[data-column="perf1y"]');
    for (let i = 0; i < ROUNDS; i++) {
      const before = await drawnCodes();
      sorts.push(await timed(() => oneYear.click(), before));
    }

    // Filter: only the equity funds, then all again; each choice to the frame whose rows differ.
    const filters = [];
    for (let i = 0; i < ROUNDS; i++) {
      for (const choice of ["Equity", "all"]) {
        await widget.getByRole("button", { name: "Filter typeDesc", exact: true }).click();
        const button = widget.locator(".kp-popover").getByRole("button", { name: choice, exact: true });
        await button.waitFor();
        const before = await drawnCodes();
        filters.push(await timed(() => button.click(), before));
      }
    }

    // The pointer rests over the rows while they scroll, as a wheel's does: rows pass under it.
    const rowsBox = await widget.locator(".kp-table-container").boundingBox();
    const away = process.env.KOVRAPLUS_BENCH_POINTER === "away";
    await page.mouse.move(rowsBox.x + rowsBox.width / 2, away ? rowsBox.y + rowsBox.height + 40 : rowsBox.y + rowsBox.height / 2);
    const stopProfile = process.env.KOVRAPLUS_BENCH_PROFILE ? await startProfile(page) : null;
    const stopLayers = process.env.KOVRAPLUS_BENCH_LAYERS ? await startLayers(page) : null;
    // Scroll: the table's own scrolling box, 24 px a frame to the bottom and back, every frame
    // interval recorded; the last row drawn at the bottom says that all 1,000 are there.
    const scroll = await page.evaluate(
      ({ sel, frameMs }) =>
        new Promise((resolve) => {
          const row = document.querySelector(sel);
          let box = row?.parentElement;
          while (box && !(box.scrollHeight > box.clientHeight + 1 && /(auto|scroll)/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
          if (!box) return resolve({ error: "no scrolling box" });
          const intervals = [];
          let last = performance.now();
          let down = true;
          let lastIndex = 0;
          const step = 24;
          const end = performance.now() + 60000; // bound: one minute
          const tick = (t) => {
            intervals.push(t - last);
            last = t;
            if (down) {
              box.scrollTop += step;
              const indexes = [...document.querySelectorAll(sel)].map((r) => Number(r.dataset.rowIndex));
              lastIndex = Math.max(lastIndex, ...indexes);
              if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) down = false;
            } else {
              box.scrollTop -= step;
            }
            if ((!down && box.scrollTop <= 0) || t > end) return resolve({ intervals: intervals.slice(1), lastIndex, frameMs });
            requestAnimationFrame(tick);
          };
          requestAnimationFrame((t) => {
            last = t;
            requestAnimationFrame(tick);
          });
        }),
      { sel: rowsSelector, frameMs: FRAME_MS },
    );
    if (scroll.error) throw new Error(scroll.error);
    const profileLines = stopProfile ? await stopProfile(process.env.KOVRAPLUS_BENCH_PROFILE) : [];
    const layerLines = stopLayers ? await stopLayers() : [];
    const late = scroll.intervals.filter((v) => v > LATE_MS).length;
    const sortedIntervals = [...scroll.intervals].sort((a, b) => a - b);
    const p95 = sortedIntervals[Math.min(sortedIntervals.length - 1, Math.floor(sortedIntervals.length * 0.95))];

    console.log(`All Mutual Funds, ${FUNDS} funds (the last row drawn while scrolling: ${scroll.lastIndex + 1}; pointer ${away ? "away from" : "resting over"} the rows)`);
    console.log(`  first draw (menu click to its first row)  ${figures(draws)}`);
    console.log(`  sort by 1-year return (click to new rows)  ${figures(sorts)}`);
    console.log(`  filter by type (choice to new rows)        ${figures(filters)}`);
    console.log(
      `  scrolling: ${scroll.intervals.length} frames, late (> ${LATE_MS.toFixed(1)} ms) ${late} = ${((late / scroll.intervals.length) * 100).toFixed(1)} % (goal < 5 %), frame interval p95 ${ms(p95)}`,
    );
    if (profileLines.length || layerLines.length) console.log([...profileLines, ...layerLines].join("\n"));
    if (!scroll.intervals.length || scroll.lastIndex + 1 !== FUNDS) throw new Error(`scrolling drew ${scroll.lastIndex + 1} of ${FUNDS} rows`);
    await context.close();
  } finally {
    await browser.close();
    await servers.stop();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
