// The signed-in frame in Chromium, against the real core and the sandbox broker: widgets opened from
// the header's menus, moved, resized, stacked, minimised, maximised and closed on the canvas, and
// the widget list shared with a "sub-" window. The file signs in once; every case starts from an
// empty canvas of the stock screen.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";

import { choose as chooseIn, launchBrowser, origin, scaled, signInToStock, startSandbox, token } from "./support.mjs";

const ACCOUNT_T = "0010001T";
const ACCOUNT_F = "0010001F";

let browser;
let servers;
let context;
let page;

before(
  async () => {
    servers = await startSandbox();
    if (servers.missing) return;
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1366, height: 860 } });
    page = await context.newPage();
    page.setDefaultTimeout(scaled(60000));  // a two-core machine under load; a pass never waits for it
    await signInToStock(page);
  },
  { timeout: scaled(120000) },
);

after(async () => {
  await context?.close();
  await browser?.close();
  await servers?.stop();
});

const header = (p = page) => p.locator('[data-testid="layout-header"]');
const canvasOf = (p, screen) => p.locator(`[data-screen="${screen}"] [data-testid="widget-canvas"]`);
const frame = (id, p = page, screen = "StockScreen") => p.locator(`[data-screen="${screen}"] [data-testid="widget-${id}"]`);
const strip = (p = page) => p.locator('[data-testid="active-widgets"]');

/** The frame's place, size and stacking as its style gives them, in canvas pixels. */
async function boxOf(locator) {
  return locator.evaluate((el) => ({
    x: parseFloat(el.style.left),
    y: parseFloat(el.style.top),
    width: parseFloat(el.style.width),
    height: parseFloat(el.style.height),
    z: Number(el.style.zIndex),
    shown: el.style.display !== "none",
    focused: el.classList.contains("kp-widget-focused"),
  }));
}

/** The frames' z-indexes once they are `want` (the focus that follows an opening or a click arrives later), or as they are after 5 s. */
async function zIndexes(ids, want) {
  try {
    await page.waitForFunction(
      ([ids, want]) => ids.every((id, i) => document.querySelector(`[data-testid="widget-${id}"]`)?.style.zIndex === String(want[i])),
      [ids, want],
      { timeout: scaled(5000) },
    );
  } catch {
    // The comparison that follows shows what they are.
  }
  return Promise.all(ids.map(async (id) => (await boxOf(frame(id))).z));
}

/** Presses at a point of an element, moves by (dx, dy) in a few steps and lets go. */
async function dragBy(locator, dx, dy, at = { x: 0.5, y: 0.5 }, p = page) {
  const box = await locator.boundingBox();
  assert.ok(box, "nothing to drag");
  const from = { x: box.x + box.width * at.x, y: box.y + box.height * at.y };
  await p.mouse.move(from.x, from.y);
  await p.mouse.down();
  await p.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 4 });
  await p.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
  await p.mouse.up();
}

/** Chooses an entry of the header's menus: a top item, then the labels of the lists it opens. */
const choose = (path, p = page) => chooseIn(p, ...path);

/** The PIN form covers the screen after a widget that needs the PIN opens; the sandbox has no PIN to enter. */
async function leavePinForm(p = page) {
  const form = p.locator('[data-testid="pin-dialog"]');
  if (await form.isVisible()) {
    await form.getByRole("button", { name: "Forgot PIN?" }).click();
    await form.waitFor({ state: "detached" });
  }
}

async function toTradingAccount(p = page) {
  if ((await header(p).getByTestId("account-selector").textContent()).includes(ACCOUNT_T)) return;
  await header(p).getByTestId("account-selector").click();
  await header(p).getByTestId(`account-${ACCOUNT_T}`).click();
  await p.waitForFunction(() => location.pathname === "/stock");
  await p.waitForSelector('[data-screen="StockScreen"]');
}

async function emptyCanvas(p = page) {
  await leavePinForm(p);
  await toTradingAccount(p);
  // A workspace that loads late (a new one loads 500 ms after it is made) can refill the canvas.
  for (let i = 0; i < 3; i++) {
    await strip(p).getByRole("button", { name: "Clear all", exact: true }).click();
    await p.waitForTimeout(700);
    const left = await p.locator('[data-screen="StockScreen"] [data-testid^="widget-stk-"]').count();
    if (left === 0) return;
  }
  assert.fail("the canvas keeps widgets after Clear all");
}

beforeEach(async () => {
  if (!servers.missing) await emptyCanvas();
});

/** The header's items left to right: its children, the menu bars' and the shortcut's buttons one by one. */
async function headerItems(p = page) {
  return header(p).evaluate((h) => {
    const parts = [];
    for (const child of h.children) {
      if (child.matches(".kp-header-menus, .kp-buy-sell")) {
        parts.push(...[...child.querySelectorAll("button")].filter((b) => !b.closest('[role="menu"]')));
      } else {
        parts.push(child);
      }
    }
    return parts
      .map((el) => {
        const r = el.getBoundingClientRect();
        return {
          name: (el.textContent || el.getAttribute("alt") || el.getAttribute("aria-label") || el.tagName).trim(),
          left: r.left,
          right: r.right,
          cut: el.scrollWidth > el.clientWidth + 1,
        };
      })
      .filter((item) => item.right > item.left);
  });
}

test("at every size down to the window's smallest the header's items stay apart, whole and in view", async (t) => {
  if (servers.missing) return t.skip(servers.missing);
  try {
    for (const viewport of [{ width: 940, height: 690 }, { width: 1100, height: 690 }, { width: 1280, height: 720 }, { width: 1366, height: 860 }]) {
      await page.setViewportSize(viewport);
      await page.waitForTimeout(300);
      if (process.env.KOVRAPLUS_SCREENSHOTS) {
        await page.screenshot({ path: `${process.env.KOVRAPLUS_SCREENSHOTS}/header-${viewport.width}.png` });
      }
      const items = await headerItems();
      const names = items.map((i) => i.name);
      assert.ok(items.length >= 8, `header items at ${viewport.width}: ${names.join(" | ")}`);
      for (const [i, item] of items.entries()) {
        assert.ok(item.left >= 0 && item.right <= viewport.width, `${item.name} out of view at ${viewport.width}: ${JSON.stringify(items)}`);
        assert.equal(item.cut, false, `${item.name} is cut at ${viewport.width}`);
        const next = items[i + 1];
        if (next) assert.ok(item.right <= next.left + 0.5, `${item.name} runs into ${next.name} at ${viewport.width}`);
      }
    }
  } finally {
    await page.setViewportSize({ width: 1366, height: 860 });
  }
});

test("every menu of the stock, fund and settings bars opens its widget onto the canvas", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  // One entry per menu; the entries that need the PIN leave its form to open.
  const STOCK = [
    [["Quote", "Index"], "stk-index", "Index"],
    [["Account", "RDN History"], "stk-rdn-history", "RDN History"],
    [["Order", "Trade List"], "stk-trade-list", "Trade List"],
    [["Analysis", "Broker Analysis", "Top Broker"], "stk-top-broker", "Top Broker"],
    [["Calendar"], "stk-calendar", "Calendar"],
    [["Kovra+ Ideas"], "stk-ideas", "Kovra+ Ideas"],
    [["e-IPO"], "stk-ipo", "e-IPO"],
    [["Settings", "Help"], "stk-help", "Help"],
  ];
  for (const [path, id, title] of STOCK) {
    await choose(path);
    await frame(id).waitFor();
    assert.equal(await frame(id).locator(".kp-widget-title-text").textContent(), title, path.join(" > "));
    await leavePinForm();
  }

  // The fund bar is the one of the fund screen, which the fund account leads to.
  await header().getByTestId("account-selector").click();
  await header().getByTestId(`account-${ACCOUNT_F}`).click();
  await page.waitForFunction(() => location.pathname === "/mutual");
  await page.waitForSelector('[data-screen="MutualScreen"]');
  assert.equal(await header().getByRole("button", { name: "Quote", exact: true }).count(), 0);
  const FUND = [
    [["Product", "All Mutual Funds"], "mtl-all-mutual-funds", "All Mutual Funds"],
    [["Recommendation", "Investment Ideas"], "mtl-invesment-ideas", "Investment Ideas"],
    [["Account", "Update Risk Profile"], "mtl-update-risk-profile", "Update Risk Profile"],
    [["Investment Simulation"], "mtl-invesment-simulation", "Investment Simulation"],
    [["Order", "Order History"], "mtl-order-history", "Order History"],
  ];
  for (const [path, id, title] of FUND) {
    await choose(path);
    await frame(id, page, "MutualScreen").waitFor();
    assert.equal(await frame(id, page, "MutualScreen").locator(".kp-widget-title-text").textContent(), title, path.join(" > "));
  }
  // The last one needs the PIN, whose form leads to the stock screen. Fund widgets stay in the
  // widgets table: leave none for the next sign-in.
  await leavePinForm();
  // The header is drawn anew on the stock screen: a click before it stands lands on the old one.
  await page.waitForFunction(() => location.pathname === "/stock");
  await page.waitForSelector('[data-screen="StockScreen"]');
  await header().getByTestId("account-selector").click();
  await header().getByTestId(`account-${ACCOUNT_F}`).click();
  await page.waitForSelector('[data-screen="MutualScreen"] [data-testid="widget-mtl-order-history"]');
  await strip().getByRole("button", { name: "Clear all", exact: true }).click();
  await page.waitForFunction(() => document.querySelectorAll('[data-screen="MutualScreen"] [data-testid^="widget-mtl-"]').length === 0);
});

test("frames move by the title bar, resize by their edges, stack from 61 and come to the front when clicked", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  // Opening takes 1 + the greatest z-index (61 on an empty canvas); the focus that follows the
  // opening lifts the frame once more.
  await choose(["Quote", "Index"]);
  await frame("stk-index").waitFor();
  assert.deepEqual(await zIndexes(["stk-index"], [62]), [62]);
  await choose(["Calendar"]);
  const index = frame("stk-index");
  const calendar = frame("stk-calendar");
  await calendar.waitFor();
  assert.deepEqual(await zIndexes(["stk-index", "stk-calendar"], [62, 64]), [62, 64]);
  let a = await boxOf(index);
  let b = await boxOf(calendar);
  assert.deepEqual([a.width, a.height, b.width, b.height], [364, 470, 762, 408]);
  assert.equal(b.focused, true);

  // A click anywhere in the frame brings it on top and focuses it: here the strip of its body
  // below the calendar.
  await index.locator(".kp-widget-body").click({ position: { x: 100, y: 435 } });
  assert.deepEqual(await zIndexes(["stk-index", "stk-calendar"], [65, 64]), [65, 64]);
  a = await boxOf(index);
  b = await boxOf(calendar);
  assert.deepEqual([a.focused, b.focused], [true, false]);

  // Only the title bar drags; the canvas's top and left edges stop it.
  const start = await boxOf(index);
  await dragBy(index.locator(".kp-widget-title"), 120, 60, { x: 0.3, y: 0.5 });
  let moved = await boxOf(index);
  assert.deepEqual([moved.x, moved.y], [start.x + 120, start.y + 60]);
  await dragBy(index.locator(".kp-widget-body"), 80, 80);
  assert.deepEqual([(await boxOf(index)).x, (await boxOf(index)).y], [moved.x, moved.y]);
  await dragBy(index.locator(".kp-widget-title"), -5000, -5000, { x: 0.3, y: 0.5 });
  moved = await boxOf(index);
  assert.deepEqual([moved.x, moved.y], [0, 0]);
  await dragBy(index.locator(".kp-widget-title"), 200, 100, { x: 0.3, y: 0.5 });
  moved = await boxOf(index);
  assert.deepEqual([moved.x, moved.y], [200, 100]);

  // The east band widens a frame (the calendar's: the index keeps its width and has no side bands);
  // the south band lengthens it, and the north band grows it upwards.
  await dragBy(calendar.locator('[data-edge="e"]'), 60, 0);
  assert.equal((await boxOf(calendar)).width, 822);
  assert.equal(await index.locator('[data-edge="e"], [data-edge="w"]').count(), 0);
  await dragBy(index.locator('[data-edge="s"]'), 0, 40);
  let resized = await boxOf(index);
  assert.deepEqual([resized.x, resized.y, resized.width, resized.height], [200, 100, 364, 510]);
  await dragBy(index.locator('[data-edge="n"]'), 0, -30);
  resized = await boxOf(index);
  assert.deepEqual([resized.y, resized.height], [70, 540]);

  // Calendar, dragged by the part of its title bar that the index leaves free, comes on top again.
  await dragBy(calendar.locator(".kp-widget-title"), 10, 10, { x: 0.9, y: 0.5 });
  b = await boxOf(calendar);
  assert.ok(b.z > (await boxOf(index)).z, `calendar ${b.z} under index`);
  assert.equal(b.focused, true);
});

test("minimise hides a frame until the strip shows it again; maximise fills the view until Esc; strip tabs reorder by drag; close removes it", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  await choose(["Quote", "Index"]);
  await choose(["Quote", "Top 50 Regular Stocks"]);
  const index = frame("stk-index");
  const top50 = frame("stk-top-50-stocks");
  await top50.waitFor();
  await dragBy(index.locator(".kp-widget-title"), 150, 40, { x: 0.3, y: 0.5 });
  const before = await boxOf(index);

  await index.getByRole("button", { name: "Minimise" }).click();
  assert.equal((await boxOf(index)).shown, false);
  // The top-most other widget takes the focus.
  await page.waitForFunction(() => document.querySelector('[data-testid="widget-stk-top-50-stocks"]')?.classList.contains("kp-widget-focused"));
  await strip().getByRole("tab", { name: /Index/ }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid="widget-stk-index"]')?.style.display !== "none");
  const back = await boxOf(index);
  assert.deepEqual([back.x, back.y, back.width, back.height], [before.x, before.y, before.width, before.height]);

  // Only the kinds that can be maximised have the button.
  assert.equal(await index.getByRole("button", { name: "Maximise" }).count(), 0);
  const normal = await boxOf(top50);
  await top50.getByRole("button", { name: "Maximise" }).click();
  const view = await canvasOf(page, "StockScreen").evaluate((el) => ({ width: el.clientWidth, height: el.clientHeight }));
  const big = await boxOf(top50);
  assert.deepEqual([big.x, big.y, big.width, big.height], [0, 0, view.width, view.height]);
  assert.equal(await top50.locator("[data-edge]").count(), 0);
  // The canvas stops scrolling once the maximised frame is drawn (an effect after that render).
  await page.waitForFunction(() => document.querySelector('[data-screen="StockScreen"] [data-testid="widget-canvas"]')?.style.overflow === "hidden");
  await page.mouse.click(5, 400);
  await page.keyboard.press("Escape");
  const restored = await boxOf(top50);
  assert.deepEqual([restored.x, restored.y, restored.width, restored.height], [normal.x, normal.y, normal.width, normal.height]);
  await page.waitForFunction(() => document.querySelector('[data-testid="widget-canvas"]')?.style.overflow === "auto");

  // The strip's tabs reorder by drag and drop, in the strip only.
  const tabOrder = () => strip().getByRole("tab").evaluateAll((tabs) => tabs.map((t) => t.dataset.widgetId));
  assert.deepEqual(await tabOrder(), ["stk-index", "stk-top-50-stocks"]);
  await strip().getByRole("tab", { name: /Top 50/ }).dragTo(strip().getByRole("tab", { name: /Index/ }));
  await page.waitForFunction(() => document.querySelector('[data-testid="active-widgets"] [role="tab"]')?.dataset.widgetId === "stk-top-50-stocks");
  assert.deepEqual(await tabOrder(), ["stk-top-50-stocks", "stk-index"]);

  await top50.getByRole("button", { name: "Close" }).click();
  await top50.waitFor({ state: "detached" });
  assert.equal(await strip().getByRole("tab", { name: /Top 50/ }).count(), 0);
  assert.equal(await index.count(), 1);
});

test("a widget opened in a sub- window is in the main window's widget list, and drawn only in its own window", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  const sub = await context.newPage();
  sub.setDefaultTimeout(scaled(60000));  // a two-core machine under load; a pass never waits for it
  try {
    await sub.goto(`${origin}/stock?token=${token}&label=sub-1`);
    await sub.waitForSelector('[data-screen="StockScreen"]');
    await choose(["Calendar"], sub);
    await frame("stk-calendar", sub).waitFor();
    assert.equal(await frame("stk-calendar").count(), 0);

    // Every change of the main window's list goes out as its whole list. The first message that
    // holds a widget only the main window has opened can only be the main window's own.
    await page.evaluate(() => {
      window.__widgetLists = [];
      const channel = new BroadcastChannel("kovraplus-store:widget-store");
      channel.onmessage = (e) => e.data?.action === "change" && window.__widgetLists.push(e.data.state.widgetData);
    });
    await choose(["Quote", "Index"]);
    await frame("stk-index").waitFor();
    await page
      .waitForFunction(() => window.__widgetLists.some((list) => list.some((r) => r.id === "stk-index")), null, { timeout: scaled(5000) })
      .catch(() => undefined);
    const lists = await page.evaluate(() => window.__widgetLists);
    const mainList = lists.find((list) => list.some((r) => r.id === "stk-index"));
    assert.ok(mainList, "the main window sent no list");
    assert.deepEqual(
      mainList.map((r) => [r.id, r.window_id, r.user_id]).sort(),
      [
        ["stk-calendar", "sub-1", ACCOUNT_T],
        ["stk-index", "main", ACCOUNT_T],
      ],
    );
    // And the sub- window leaves the main window's widget alone.
    await sub.waitForTimeout(300);
    assert.equal(await frame("stk-index", sub).count(), 0);
  } finally {
    await sub.close();
  }
});

test("a reload draws the canvas as it was left", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  await choose(["Quote", "Index"]);
  await choose(["Calendar"]);
  await frame("stk-calendar").waitFor();
  await dragBy(frame("stk-index").locator(".kp-widget-title"), 90, 30, { x: 0.3, y: 0.5 });
  await dragBy(frame("stk-index").locator('[data-edge="s"]'), 0, 40);
  const left = await boxOf(frame("stk-index"));
  await page.reload();
  await frame("stk-index").waitFor();
  await frame("stk-calendar").waitFor();
  const drawn = await boxOf(frame("stk-index"));
  assert.deepEqual([drawn.x, drawn.y, drawn.width, drawn.height], [left.x, left.y, left.width, left.height]);
});

test("a layout left in a 1920 x 1080 window opens in the smallest one with every frame and its close button in view", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  try {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await choose(["Quote", "Index"]);
    await choose(["Calendar"]);
    await frame("stk-calendar").waitFor();
    // One frame at the big window's right edge, the other low down.
    await dragBy(frame("stk-index").locator(".kp-widget-title"), 1900 - (await frame("stk-index").boundingBox()).x - (await boxOf(frame("stk-index"))).width, 0, { x: 0.3, y: 0.5 });
    await dragBy(frame("stk-calendar").locator(".kp-widget-title"), 0, 900 - (await frame("stk-calendar").boundingBox()).y, { x: 0.3, y: 0.5 });
    const left = [await boxOf(frame("stk-index")), await boxOf(frame("stk-calendar"))];
    assert.ok(left[0].x + left[0].width > 940 && left[1].y > 690 - 136, JSON.stringify(left));

    await page.setViewportSize({ width: 940, height: 690 });
    await page.reload();
    for (const id of ["stk-index", "stk-calendar"]) {
      await frame(id).waitFor();
      const canvas = await canvasOf(page, "StockScreen").evaluate((c) => ({ width: c.clientWidth, height: c.clientHeight }));
      const box = await boxOf(frame(id));
      assert.ok(box.x >= 0 && box.x + box.width <= canvas.width && box.y >= 0 && box.y + box.height <= canvas.height, `${id} at ${JSON.stringify(box)} in ${JSON.stringify(canvas)}`);
      const close = await frame(id).getByRole("button", { name: "Close", exact: true }).boundingBox();
      assert.ok(close && close.x >= 0 && close.x + close.width <= 940 && close.y >= 0 && close.y + close.height <= 690, `${id}'s close button at ${JSON.stringify(close)}`);
    }
    // The record keeps the place drawn: a second reload draws the frames where they stand.
    const drawn = await boxOf(frame("stk-index"));
    await page.reload();
    await frame("stk-index").waitFor();
    const again = await boxOf(frame("stk-index"));
    assert.deepEqual([again.x, again.y, again.width, again.height], [drawn.x, drawn.y, drawn.width, drawn.height]);
  } finally {
    await page.setViewportSize({ width: 1366, height: 860 });
  }
});

test("F2 on the stock screen opens one buy order; typed into a field it opens nothing", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  await header().getByTestId("search-box").click();
  const field = page.getByLabel("Search text");
  await field.focus();
  await page.keyboard.press("F2");
  await page.waitForTimeout(500);
  assert.equal(await frame("stk-buy-order").count(), 0);
  await page.keyboard.press("Escape");
  if (await field.isVisible()) await header().getByTestId("search-box").click();
  await field.waitFor({ state: "detached" });

  await page.locator("body").press("F2");
  await frame("stk-buy-order").waitFor();
  await leavePinForm();
  assert.equal(await strip().getByRole("tab", { name: /Buy Order/ }).count(), 1);
  assert.equal(await page.locator('[data-testid^="widget-stk-buy-order"]').count(), 1);
});

test("a widget that throws shows its error and a retry in its own frame; the other widgets, the strip and the header go on", async (t) => {
  if (servers.missing) return t.skip(`no sandbox broker at ${servers.missing}`);
  // The profile widget's module, as the page loads it when the widget is first drawn, is swapped
  // for one whose component throws until the test lets it through to the real one. Nothing of this
  // is in the page.
  const chunk = /\/assets\/profile_widget-[\w-]+\.js(\?.*)?$/;
  await page.route(chunk, async (route) => {
    const url = route.request().url();
    if (url.includes("?real=1")) return route.continue();
    await route.fulfill({
      contentType: "text/javascript",
      body: [
        `import Real from ${JSON.stringify(`${url.split("?")[0]}?real=1`)};`,
        "export default function Failing(props) {",
        '  if (!window.__letWidgetThrough) throw new Error("the test\'s widget fault");',
        "  return Real(props);",
        "}",
      ].join("\n"),
    });
  });
  try {
    // A fresh document loads the module anew.
    await page.reload();
    await page.waitForSelector('[data-screen="StockScreen"]');
    await choose(["Calendar"]);
    await frame("stk-calendar").waitFor();
    await choose(["Settings", "Profile"]);
    const failed = frame("stk-personal-data");
    await failed.getByRole("alert").waitFor();
    assert.match(await failed.getByRole("alert").textContent(), /This widget stopped working\./);
    assert.equal(await failed.locator(".kp-widget-title-text").textContent(), "Profile");

    // The rest of the page goes on: the other frame moves (by the end of its title bar the profile
    // frame leaves uncovered), the strip lists both, the menus open.
    const before = await boxOf(frame("stk-calendar"));
    await dragBy(frame("stk-calendar").locator(".kp-widget-title"), 60, 20, { x: 0.05, y: 0.5 });
    const moved = await boxOf(frame("stk-calendar"));
    assert.deepEqual([moved.x - before.x, moved.y - before.y], [60, 20]);
    assert.equal(await strip().getByRole("tab", { name: /Profile/ }).count(), 1);
    assert.equal(await strip().getByRole("tab", { name: /Calendar/ }).count(), 1);
    await choose(["Quote", "Index"]);
    await frame("stk-index").waitFor();
    await frame("stk-index").getByRole("button", { name: "Close", exact: true }).click();
    await frame("stk-index").waitFor({ state: "detached" });

    // Retry draws the real widget in the same frame.
    await page.evaluate(() => {
      window.__letWidgetThrough = true;
    });
    await failed.getByRole("button", { name: "Retry", exact: true }).click();
    await failed.getByText("This widget stopped working.").waitFor({ state: "detached" });
    // The real widget draws itself: its data, its loading, or its own load failure with a retry
    // (the core has no get_account_info yet).
    await failed
      .locator('[data-testid="profile-data"], [role="progressbar"], [role="alert"]:has-text("get_account_info")')
      .first()
      .waitFor();
    assert.equal(await frame("stk-calendar").count(), 1);
  } finally {
    await page.unroute(chunk);
    await page.evaluate(() => delete window.__letWidgetThrough);
  }
});
