// The indices feature's widgets against the sandbox broker with its market (seeded, its clock
// pinned in the first session): the index widget's composite follows the market and its world
// tabs fill; the special boards list the groups of the broker's files; the heat map draws the
// stock summary's stocks in the colours of their change; the half-day recap shows the first
// session's files.
//
// Started by ./run; support.mjs holds what the files share.
import assert from "node:assert/strict";
import { test } from "node:test";

import { choose, frame, invoke, openPage, pick, scaled, signedInSession } from "./support.mjs";

// One sign-in for the file: each flow opens its widget on the stock screen and closes it again.
let context;
let page;
/** Runs a flow on the signed-in page; a build without the sandbox broker skips it. */
const flow = signedInSession("indices", { ready: (s) => ({ context, page } = s) });


async function close(p, id) {
  await frame(p, id).getByRole("button", { name: "Close", exact: true }).click();
  await frame(p, id).waitFor({ state: "detached" });
}

/** A market file as the core reads it for the page, parsed when it is JSON. */
async function marketFile(panel, filename) {
  const answer = await invoke(panel, "readfile_json", { filename });
  assert.equal(answer.ok, true, `${filename}: ${JSON.stringify(answer.value)}`);
  try {
    return JSON.parse(answer.value);
  } catch {
    return answer.value;
  }
}

const codesOf = (locator) => locator.evaluateAll((els) => els.map((e) => e.dataset.code));

test(
  "the index widget: the composite moves with the market, the chart has points, the world tabs fill",
  flow(async () => {
    await choose(page, "Quote", "Index");
    const index = frame(page, "stk-index");
    const rows = index.locator('[data-testid="index-domestic-list"] li[data-code]');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="index-domestic-list"] li[data-code]').length === 3);
    assert.deepEqual(await codesOf(rows), ["IHSG", "LQ45", "KOMPAS100"]);
    assert.equal(await index.locator('[role="alert"]').count(), 0);

    // The composite's stream moves the IHSG row and the header.
    const last = () => index.locator('li[data-code="IHSG"] [data-testid="index-last"]').textContent();
    const first = await last();
    await page.waitForFunction(
      (before) => document.querySelector('li[data-code="IHSG"] [data-testid="index-last"]')?.textContent !== before,
      first,
      { timeout: scaled(30000) },
    );
    assert.notEqual(await index.locator('[data-testid="index-header-last"]').textContent(), "0,00");
    // The market's breadth comes with the stream too.
    await page.waitForFunction(() => {
      const figures = [...document.querySelectorAll('[data-testid="index-breadth"] > div > span:last-child')].map((s) => Number(s.textContent));
      return figures.length === 4 && figures.reduce((a, b) => a + b, 0) > 0;
    });

    // The chart of the day, then of a week.
    await page.waitForFunction(() => Number(document.querySelector('[data-testid="index-chart"]')?.dataset.points) > 0);
    // The market trades: the day's live candle is painted beside the line as the composite moves.
    await page.waitForFunction(() => {
      const canvas = document.querySelector('[data-testid="index-chart"] canvas.kp-index-chart-live');
      const pixels = canvas?.width ? canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data : [];
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) return true;
      return false;
    });
    await index.getByRole("button", { name: "1W", exact: true }).click();
    await page.waitForFunction(() => Number(document.querySelector('[data-testid="index-chart"]')?.dataset.points) > 0);
    assert.match(await index.locator('[data-testid="index-header"]').textContent(), /• Past Week/);

    // A click on LQ45 of the active index widget fills the top 50 with that index's members.
    const panel = await openPage(context, "panel");
    const members = async (name) => (await marketFile(panel, `${name}.member.json`)).liststock.map((e) => e.stockcode);
    const lq45 = await members("lq45");
    const idx30 = await members("idx30");
    await panel.close();
    await index.locator('li[data-code="LQ45"]').click();
    const top = frame(page, "stk-top-50-stocks");
    await top.waitFor();
    const filter = top.getByLabel("Top 50 filter");
    await page.waitForFunction(() => document.querySelector('[aria-label="Top 50 filter"]')?.value === "lq45.member");
    const shown = () => codesOf(top.locator('[data-testid="top50-code"]'));
    const within = async (list, what) => {
      await page.waitForFunction((want) => {
        const codes = [...document.querySelectorAll('[data-testid="top50-code"]')].map((c) => c.dataset.code);
        return codes.length > 0 && codes.every((c) => want.includes(c));
      }, list);
      for (const code of await shown()) assert.ok(list.includes(code), `${code} is not in ${what}`);
    };
    await within(lq45, "LQ45");
    // IDX30 is a choice of its own with its own members.
    await pick(filter, "IDX30");
    await within(idx30, "IDX30");
    await close(page, "stk-top-50-stocks");

    const tabs = [
      ["Global", "global", ["DJI", "SPX", "N225", "HSI", "STI"], "Dow Jones Industrial Average"],
      ["Currencies", "currency", ["USD-IDR", "SGD-IDR", "JPY-IDR", "EUR-IDR"], "US Dollar / Rupiah"],
      ["Commodities", "commodity", ["GOLD", "CRUDE", "COAL", "CPO"], "Crude Palm Oil"],
    ];
    for (const [label, kind, codes, text] of tabs) {
      await index.getByRole("tab", { name: label, exact: true }).click();
      const list = index.locator(`[data-testid="index-${kind}"] li[data-code]`);
      await page.waitForFunction((k) => document.querySelectorAll(`[data-testid="index-${k}"] li[data-code]`).length > 0, kind);
      assert.deepEqual(await codesOf(list), codes, label);
      assert.match(await index.locator(`[data-testid="index-${kind}"]`).textContent(), new RegExp(text), label);
      if (kind !== "global") assert.match(await index.locator(`[data-testid="index-${kind}"]`).textContent(), /Harga Per \d\d:\d\d/, label);
    }
    await close(page, "stk-index");
  }),
);

test(
  "the special boards list the groups of the broker's files, the suspended ones with their last prices",
  flow(async () => {
    const panel = await openPage(context, "panel");
    const accelerated = (await marketFile(panel, "stock.instrument.txt"))
      .split("\n")
      .filter((l) => l.endsWith("=ACCEL"))
      .map((l) => l.split("=")[0]);
    const development = (await marketFile(panel, "stock.papan.txt"))
      .split("\n")
      .filter((l) => l.endsWith("=2"))
      .map((l) => l.split("=")[0]);
    const suspended = await invoke(panel, "get_suspend_stock_list", {});
    assert.equal(suspended.ok, true);
    await panel.close();

    await choose(page, "Quote", "Papan Khusus");
    const boards = frame(page, "stk-papan-khusus");
    const shown = async (group) => {
      await page.waitForFunction(
        (g) => {
          const el = document.querySelector('[data-testid="special-boards"]');
          return el?.dataset.shownGroup === g && !el.dataset.loading;
        },
        group,
      );
      return (await codesOf(boards.locator("tr[data-row-index] [data-code]"))).sort();
    };
    assert.ok((await shown("notasi_khusus")).length > 0, "no stock carries a special notation");
    for (const [label, group, want] of [
      ["Papan Akselerasi", "papan_akselerasi", accelerated],
      ["Papan Pengembangan", "papan_pengembangan", development],
      ["Suspended", "suspend", suspended.value],
    ]) {
      assert.ok(want.length > 0, label);
      await pick(boards.getByLabel("Board"), label);
      assert.deepEqual(await shown(group), [...want].sort(), label);
    }
    await close(page, "stk-papan-khusus");
  }),
);

// The heat map's colour of a change on its first scale (±3 %), as the legend shows it.
function expectedColour(change) {
  const points = [-3, -2, -1, 0, 1, 2, 3];
  const colours = ["#db474b", "#a43539", "#752326", "#3d3d3d", "#203227", "#28643b", "#449757"];
  let best = 0;
  points.forEach((p, i) => {
    if (Math.abs(p - change) < Math.abs(points[best] - change)) best = i;
  });
  const hex = colours[best];
  return `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;
}

test(
  "the heat map draws the market's and an index's stocks in the colours of their change, and a tile opens the stock",
  flow(async () => {
    const panel = await openPage(context, "panel");
    const lq45 = (await marketFile(panel, "lq45.member.json")).liststock.map((e) => e.stockcode);
    await panel.close();

    await choose(page, "Analysis", "Stock Heatmap");
    const map = frame(page, "stk-stock-heatmap");
    const tiles = map.locator(".kp-heatmap-tile");
    const drawn = async (shown) => {
      await page.waitForFunction((want) => {
        const m = document.querySelector('[data-testid="stock-heatmap"] .kp-heatmap-map');
        return m && m.dataset.shown === want && !m.dataset.loading && m.querySelectorAll(".kp-heatmap-tile").length > 0;
      }, shown);
      return tiles.evaluateAll((els) =>
        els.map((e) => ({ code: e.dataset.code, change: Number(e.dataset.change), measure: Number(e.dataset.measure), colour: e.style.background, w: e.offsetWidth, h: e.offsetHeight })),
      );
    };
    const market = await drawn("ihsg:val");
    assert.ok(market.length > 1 && market.length <= 50, `${market.length} tiles`);
    for (const tile of market) {
      assert.ok(tile.measure > 0, tile.code);
      assert.equal(tile.colour, expectedColour(tile.change), tile.code);
      assert.ok(tile.w >= 4 && tile.h >= 4, tile.code);
    }
    // The largest turnover has the largest tile.
    const largest = market.reduce((a, b) => (b.measure > a.measure ? b : a));
    assert.equal(Math.max(...market.map((m) => m.w * m.h)), largest.w * largest.h);

    await pick(map.getByLabel("Filter"), "LQ45");
    const members = await drawn("lq45.member:val");
    assert.ok(members.length > 0);
    for (const tile of members) assert.ok(lq45.includes(tile.code), `${tile.code} is not in LQ45`);
    // Market cap is offered for an index, not for the whole market.
    const sortBy = map.getByLabel("Sort By");
    await sortBy.click();
    const measures = await page.getByRole("listbox", { name: "Sort By" }).getByRole("option").allTextContents();
    await sortBy.press("Escape");
    await page.getByRole("listbox", { name: "Sort By" }).waitFor({ state: "detached" });
    assert.ok(measures.includes("Market Cap"), measures.join(", "));

    await tiles.first().dispatchEvent("mouseup");
    await frame(page, "stk-stock-detail").waitFor();
    await close(page, "stk-stock-detail");
    await close(page, "stk-stock-heatmap");
  }),
);

/** The cells' texts of each drawn row of a table. */
const cellsOf = (rows) => rows.evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
const whole = (text) => Number(text.replace(/\./g, ""));

test(
  "the half-day recap shows the first session's activity, net foreign lists and top brokers of the broker's files",
  flow(async () => {
    // The first session goes on trading: the files' rankings move, their stocks and brokers stay.
    const panel = await openPage(context, "panel");
    const brokers = new Set((await marketFile(panel, "top_broker.json")).data.map((r) => r.code));
    const listed = new Set((await marketFile(panel, "listsectorwithstock.json")).sector.flatMap((s) => s.liststock.map((e) => e.stockcode)));
    await panel.close();
    assert.ok(brokers.size > 0);

    await choose(page, "Analysis", "Half Day Recap");
    const recap = frame(page, "stk-half-day-recap");
    assert.match(await recap.locator(".kp-widget-title-text").textContent(), /^Half Day Recap \(Session 1: \d\d \w{3} \d{4}\)$/);
    await page.waitForFunction(() => /F Buy [1-9]/.test(document.querySelector('[data-testid="recap-activity"]')?.textContent ?? ""));
    const activity = await recap.locator('[data-testid="recap-activity"]').textContent();
    assert.match(activity, /Net Foreign (Buy|Sell) \(All Market\)/);
    assert.match(activity, /Foreign \d+,\d\d%.*Domestic \d+,\d\d%/);

    await recap.getByRole("tab", { name: "Foreign Transaction" }).click();
    for (const [button, sign] of [["Net Buy", 1], ["Net Sell", -1]]) {
      await recap.getByRole("button", { name: button, exact: true }).click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="recap-foreign"] tr[data-row-index]').length > 0);
      const rows = await cellsOf(recap.locator('[data-testid="recap-foreign"] tr[data-row-index]'));
      assert.match(await recap.locator('[data-testid="recap-foreign"] th').last().textContent(), new RegExp(`Net Foreign ${button.slice(4)}`));
      let before = Infinity;
      for (const [i, [no, code, buy, sell, net]] of rows.entries()) {
        assert.equal(Number(no), i + 1);
        assert.ok(listed.has(code), code);
        assert.equal(whole(net), whole(buy) - whole(sell), code);
        assert.ok(sign * whole(net) > 0 && sign * whole(net) <= before, `${button} ${code}`);
        before = sign * whole(net);
      }
    }

    await recap.getByRole("tab", { name: "Top Broker" }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="recap-top-broker"] tr[data-row-index]').length > 0);
    const rows = await cellsOf(recap.locator('[data-testid="recap-top-broker"] tr[data-row-index]'));
    assert.equal(rows.length, brokers.size);
    for (const [, code] of rows) assert.ok(brokers.has(code), code);
    await close(page, "stk-half-day-recap");
  }),
);
