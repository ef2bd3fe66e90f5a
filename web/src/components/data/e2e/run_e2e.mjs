// Browser checks of the table and the stream batching in Debian's Chromium (playwright-core).
// Builds the harness page with Vite into a temporary folder, serves it on 127.0.0.1 and drives it.
//   node src/components/data/e2e/run_e2e.mjs [--bench]
// Ends with the line "N passed, N failed"; with --bench it prints the stream measurement as JSON.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { serveHarness } from "./serve_harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { url, browser, close } = await serveHarness(join(here, "harness.tsx"));

let passed = 0;
let failed = 0;
async function check(name, body) {
  const page = await browser.newPage();
  page.setDefaultTimeout(20000);
  try {
    await body(page);
    passed++;
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}\n  ${String(e?.stack ?? e).split("\n").join("\n  ")}`);
  } finally {
    await page.close();
  }
}

// Bounds of the page's own waits, on the fixtures' time scale.
const timeScale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) > 0 ? Number(process.env.KOVRAPLUS_TEST_TIME_SCALE) : 1;
// How long a changed cell flashes (table_model.ts).
const HIGHLIGHT_MS = 2000;

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

await check("a 10,000-row table draws only the rows in view plus ten each side while scrolling", async (page) => {
  await page.goto(`${url}?scenario=table`);
  await page.waitForSelector("#long-list tr[data-row-index]");
  await settle(page);
  const drawn = () => page.evaluate(() => window.harness.drawnRows());
  // 400 px of view, 20 px rows: 20 in view plus 10 below at the top.
  assert.ok((await drawn()) <= 31, `drawn ${await drawn()}`);
  assert.ok((await page.evaluate(() => window.harness.scrollHeight())) >= 10_000 * 20);
  for (const top of [2000, 50_000, 199_600]) {
    await page.evaluate((t) => window.harness.scrollTo(t), top);
    await settle(page);
    const n = await drawn();
    assert.ok(n > 0 && n <= 41, `at ${top}: drawn ${n}`);
    const first = await page.evaluate(() => window.harness.firstDrawn());
    assert.equal(first, Math.max(0, Math.floor(top / 20) - 10), `first drawn at ${top}`);
  }
});

await check("a wide table's cells keep their columns' sizes under their headers, and its pinned columns stay side by side at the left edge", async (page) => {
  await page.goto(`${url}?scenario=wide`);
  await page.waitForSelector("#wide-long tr[data-row-index]");
  await settle(page);
  for (const id of ["wide-long", "wide-pane", "wide-short"]) {
    // The boxes of the header cells and of the cells of the row at the view's middle, left to the box's
    // edge (with a pinned pane, the row's cells in both panes), and whether its halves share their top.
    const seen = () =>
      page.evaluate((id) => {
        const box = document.querySelector(`#${id} .kp-table-container`);
        const edge = box.getBoundingClientRect();
        const middle = edge.top + edge.height / 2;
        const row = [...box.querySelectorAll("tr[data-row-index]")].find((tr) => {
          const r = tr.getBoundingClientRect();
          return r.top <= middle && r.bottom > middle;
        });
        const boxes = (cells) => [...cells].map((c) => ({ left: Math.round(c.getBoundingClientRect().left - edge.left), width: Math.round(c.getBoundingClientRect().width) }));
        const part = box.querySelector(`tr[data-row-part="${row.dataset.rowIndex}"]`);
        const level = !part || part.getBoundingClientRect().top === row.getBoundingClientRect().top;
        const cells = [...row.querySelectorAll("td"), ...(part ? part.querySelectorAll("td") : [])];
        return { head: boxes(box.querySelectorAll("th")), cells: boxes(cells), text: row.querySelector("td").textContent, level };
      }, id);
    const scroll = async (left, top) => {
      await page.evaluate(([id, left, top]) => document.querySelector(`#${id} .kp-table-container`).scrollTo(left, top), [id, left, top]);
      await settle(page);
    };
    // A long list's columns are as wide as their sizes (their cells' padding inside them); a short
    // table's cells are their sizes plus 4 px of padding either side.
    const sizes = id === "wide-short" ? [88, 98, 98, 98, 98, 98, 98, 98] : [80, 90, 90, 90, 90, 90, 90, 90];
    for (const [left, top] of [[0, 0], [150, 0], [150, 220], [0, 220]]) {
      await scroll(left, top);
      const { head, cells, text, level } = await seen();
      const where = `${id} at ${left},${top}`;
      assert.deepEqual(cells.map((c) => c.width), sizes, `${where}: cell widths`);
      assert.deepEqual(head.map((c) => c.width), sizes, `${where}: header widths`);
      assert.deepEqual(cells.map((c) => c.left), head.map((c) => c.left), `${where}: cells under their headers`);
      assert.deepEqual([cells[0].left, cells[1].left], [0, sizes[0]], `${where}: pinned columns at the edge`);
      assert.equal(cells[2].left, sizes[0] + sizes[1] - left, `${where}: the next column scrolled`);
      // 200 px box, 20 px header and rows: the row at the middle is the ninth below the top.
      assert.equal(text, `S${Math.floor((top + 80) / 20)}`, `${where}: row at the middle`);
      assert.ok(level, `${where}: the row's halves side by side`);
    }
  }
});

await check("a row under the pointer lights up in both halves of a pinned pane, and the light follows the rows a scroll carries under a resting pointer", async (page) => {
  await page.goto(`${url}?scenario=wide`);
  await page.waitForSelector("#wide-pane tr[data-row-index]");
  await settle(page);
  // The lit stripes' tops and heights against the row's halves under the point, and what the point hits.
  const lit = (x, y) =>
    page.evaluate(([x, y]) => {
      const box = document.querySelector("#wide-pane .kp-table-container");
      const on = [...box.querySelectorAll(".kp-row-lit.kp-on")].map((el) => el.getBoundingClientRect());
      const hit = document.elementFromPoint(x, y);
      const tr = hit?.closest("tr[data-row-index], tr[data-row-part]");
      const at = tr?.dataset.rowIndex ?? tr?.dataset.rowPart;
      const halves = at === undefined ? [] : [...box.querySelectorAll(`tr[data-row-index="${at}"], tr[data-row-part="${at}"]`)].map((r) => r.getBoundingClientRect());
      return { hit: hit?.tagName, row: at === undefined ? null : Number(at), stripes: on.map((r) => [Math.round(r.top), Math.round(r.height)]), halves: halves.map((r) => [Math.round(r.top), Math.round(r.height)]) };
    }, [x, y]);
  const edge = await page.locator("#wide-pane .kp-table-container").boundingBox();
  const bothLit = async (x, y, top) => {
    // The light moves with the pointer's next hit test after a scroll: a hundred frames at most.
    let seen;
    for (let i = 0; i < 100; i++) {
      seen = await lit(x, y);
      if (seen.row !== null && JSON.stringify(seen.stripes) === JSON.stringify(seen.halves)) break;
      await settle(page);
    }
    assert.equal(seen.hit, "TD", `the stripe takes no pointer: ${JSON.stringify(seen)}`);
    assert.equal(seen.row, Math.floor((top + y - edge.y - 20) / 20), `the row under the pointer: ${JSON.stringify(seen)}`);
    assert.equal(seen.halves.length, 2, JSON.stringify(seen));
    assert.deepEqual(seen.stripes, seen.halves, "a lit stripe under each half of the row");
  };
  // In the pinned half, then in the other, then with the list scrolled under the resting pointer.
  let pointer = null;
  for (const [x, y, top] of [
    [edge.x + 40, edge.y + 75, 0],
    [edge.x + 250, edge.y + 135, 0],
    [edge.x + 250, edge.y + 135, 210],
  ]) {
    if (pointer !== `${x},${y}`) await page.mouse.move(x, y);
    pointer = `${x},${y}`;
    await page.evaluate((t) => (document.querySelector("#wide-pane .kp-table-container").scrollTop = t), top);
    await settle(page);
    await bothLit(x, y, top);
  }
  await page.mouse.move(edge.x + edge.width / 2, edge.y + edge.height + 40);
  await settle(page);
  assert.deepEqual((await lit(0, 0)).stripes, [], "no row lit once the pointer has left");
});

await check("a long list that fits its box pins no cell, and one wider than its box pins its pinned columns' cells", async (page) => {
  await page.goto(`${url}?scenario=wide`);
  await page.waitForSelector("#wide-fits tr[data-row-index]");
  await settle(page);
  const seen = (id) =>
    page.evaluate((id) => {
      const box = document.querySelector(`#${id} .kp-table-container`);
      const sticky = [...box.querySelectorAll("td")].filter((td) => getComputedStyle(td).position === "sticky").length;
      return { sticky, table: Math.round(box.querySelector("table").getBoundingClientRect().width), box: box.clientWidth };
    }, id);
  // 710 px of columns in a 720 px box: the table fills the box and nothing scrolls sideways.
  assert.deepEqual(await seen("wide-fits"), { sticky: 0, table: 720, box: 720 });
  const wide = await seen("wide-long");
  assert.ok(wide.sticky > 0 && wide.table === 710, `the long list wider than its box: ${JSON.stringify(wide)}`);
});

await check("an empty table wider than its box shows its empty text in the middle of the box", async (page) => {
  await page.goto(`${url}?scenario=wide`);
  await page.getByText("Nothing here").first().waitFor();
  await settle(page);
  for (const [id, left] of [["wide-empty-long", 0], ["wide-empty-short", 0], ["wide-empty-long", 150], ["wide-empty-short", 150]]) {
    await page.evaluate(([id, left]) => (document.querySelector(`#${id} .kp-table-container`).scrollLeft = left), [id, left]);
    await settle(page);
    const [box, text] = await page.evaluate((id) => {
      const box = document.querySelector(`#${id} .kp-table-container`);
      const range = document.createRange();
      const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
      while (walker.nextNode() && walker.currentNode.textContent !== "Nothing here");
      range.selectNodeContents(walker.currentNode);
      return [box.getBoundingClientRect(), range.getBoundingClientRect()].map((r) => ({ left: r.left, right: r.right }));
    }, id);
    const middle = (r) => (r.left + r.right) / 2;
    assert.ok(Math.abs(middle(text) - middle(box)) <= 2, `${id} at ${left}: text ${JSON.stringify(text)} in the box ${JSON.stringify(box)}`);
  }
});

await check("a table inside a scrolling box reports the rows the box shows", async (page) => {
  await page.goto(`${url}?scenario=outer`);
  await page.waitForSelector("#outer tr[data-row-index]");
  await settle(page);
  // 200 px box, 20 px header: rows 0 to 8 (the ninth only in part).
  let seen = await page.evaluate(() => window.harness.lastVisible());
  assert.deepEqual(seen, [0, 1, 2, 3, 4, 5, 6, 7, 8]);
  await page.evaluate(() => window.harness.scrollOuter(200));
  await settle(page);
  await settle(page);
  seen = await page.evaluate(() => window.harness.lastVisible());
  assert.equal(seen[0], 9, `first visible ${JSON.stringify(seen)}`);
  assert.ok(seen.length >= 9 && seen.length <= 11, `visible ${JSON.stringify(seen)}`);
});

await check("a changed cell flashes white on #5d5d5d and eases back to its own colours in 2 s", async (page) => {
  await page.goto(`${url}?scenario=flash`);
  await page.waitForSelector("#flash-once tr[data-row-index]");
  await settle(page);
  const own = await page.evaluate(() => getComputedStyle(document.querySelector("#flash-once tr[data-row-index] td")).color);
  // Every colour the cell takes from the change to the end of its flash, read in the page as it is
  // written (each write of the flash's strength is a mutation of the cell's style), with the page's
  // time: what is checked does not hang on when this process gets round to looking.
  const { asked, samples } = await page.evaluate(async (bound) => {
    const taken = [];
    let over;
    const ended = new Promise((resolve) => (over = resolve));
    const take = () => {
      const seen = window.harness.flashColours();
      if (!seen) return;
      const strength = document.querySelector("#flash-once .kp-flash").style.getPropertyValue("--kp-flash");
      taken.push({ at: performance.now(), strength, ...seen });
      if (seen.text === "101" && strength === "") over();
    };
    const observer = new MutationObserver(take);
    observer.observe(document.querySelector("#flash-once"), { subtree: true, childList: true, characterData: true, attributes: true });
    const asked = performance.now();
    window.harness.setFlashPrice(101);
    const giveUp = setTimeout(over, bound);
    await ended;
    clearTimeout(giveUp);
    observer.disconnect();
    return { asked, samples: taken };
  }, 10000 * timeScale);
  // rgb(r, g, b[, a]) or color(srgb r g b[ / a]) (0 to 1), as [r, g, b, a] with r, g, b to 255.
  const channels = (c) => {
    const n = c.match(/[\d.]+/g).map(Number);
    const rgb = c.startsWith("color(") ? n.slice(0, 3).map((v) => v * 255) : n.slice(0, 3);
    return [...rgb, n[3] ?? 1];
  };
  const shown = samples.findIndex((s) => s.text === "101");
  assert.ok(shown >= 0, `the new value never appeared: ${JSON.stringify(samples)}`);
  const flash = samples.slice(shown);
  const report = JSON.stringify(flash.map((s) => ({ ms: Math.round(s.at - asked), strength: s.strength, background: s.background })));
  assert.ok(flash.every((s) => s.text === "101"), report);
  // The new value appears at full strength, never without its flash.
  const start = flash[0];
  const [r, g, b] = channels(start.color);
  assert.ok(r >= 245 && g >= 245 && b >= 245, `text at the start ${start.color}`);
  const [br, bg, bb, ba] = channels(start.background);
  assert.ok(Math.abs(br - 0x5d) <= 2 && Math.abs(bg - 0x5d) <= 2 && Math.abs(bb - 0x5d) <= 2 && ba >= 0.95, `ground at the start ${start.background}`);
  // It only fades. A sample's age since the change lies between its time since the value appeared
  // and its time since the change was asked for.
  const alphas = flash.map((s) => channels(s.background)[3]);
  assert.ok(alphas.every((a, i) => i === 0 || a <= alphas[i - 1]), `fading ${report}`);
  // From 0.3 s to 1.5 s it is on its way: neither at full strength nor gone.
  const middle = flash.filter((s) => s.at - start.at >= 300 && s.at - asked <= 1500);
  assert.ok(middle.length > 0, `no colour written between 0.3 s and 1.5 s: ${report}`);
  for (const s of middle) {
    const alpha = channels(s.background)[3];
    assert.ok(alpha > 0.05 && alpha < 0.8, `ground at ${Math.round(s.at - asked)} ms ${s.background}: ${report}`);
  }
  // Over after its 2 s and not before, and then in the cell's own colours.
  const end = flash[flash.length - 1];
  assert.equal(end.strength, "", `the flash did not end: ${report}`);
  assert.ok(end.at - asked >= HIGHLIGHT_MS - 1, `ended after ${end.at - asked} ms: ${report}`);
  const last = flash[flash.length - 2];
  assert.ok(last && last.at - start.at < HIGHLIGHT_MS, `still flashing ${last && last.at - start.at} ms after the change: ${report}`);
  const [er, eg, eb] = channels(end.color);
  const [or, og, ob] = channels(own);
  assert.ok(Math.abs(er - or) < 1 && Math.abs(eg - og) < 1 && Math.abs(eb - ob) < 1, `text at the end ${end.color}, own ${own}`);
  assert.equal(channels(end.background)[3], 0, `ground at the end ${end.background}`);
});

const bench = process.argv.includes("--bench");
await check("ten tables on a 1k msg/s feed render once per frame and show every latest value", async (page) => {
  await page.goto(`${url}?scenario=books${process.env.KP_HIGHLIGHT === "0" ? "&highlight=0" : ""}`);
  await page.waitForSelector("[data-book]");
  if (bench) {
    // The same page without messages: what frames cost here with nothing to draw.
    const idle = await page.evaluate(() => window.harness.startFeed(0, 3));
    console.log(JSON.stringify({ idleFrameP95Ms: idle.frameP95Ms, idleFrameWorkP95Ms: idle.frameWorkP95Ms, idleFrames: idle.frames }));
  }
  const seconds = bench ? Number(process.env.KP_BENCH_SECONDS || 10) : 3;
  const result = await page.evaluate((s) => window.harness.startFeed(1000, s), seconds);
  if (bench) console.log(JSON.stringify(result));
  assert.equal(result.latestShown, true);
  // Each table renders at most once per frame; the burst never costs a render per message.
  assert.ok(result.rendersPerSecond <= 10 * 75, `renders per second ${result.rendersPerSecond}`);
  assert.ok(result.rendersPerSecond < result.sent / result.seconds, "fewer renders than messages");
});

await close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
