// The steps the real window's flows share, on a RealWindow of window_driver.mjs: the first sign-in,
// the header's menus, the stock screen's frames and the PIN form.

import { scaled } from "../browser/support.mjs";

const HEADER = '[data-testid="layout-header"]';

/** A frame of a kind on the stock screen (a kind with more than one frame numbers them). */
export const frame = (kind, screen = "StockScreen") =>
  `[data-screen="${screen}"] [data-testid="widget-${kind}"], [data-screen="${screen}"] [data-testid^="widget-${kind}-"]`;

/**
 * The first start on a fresh profile, as demo: What's New closed, the sign-in, and the stock screen
 * of the first workspace. Answers the text What's New showed.
 */
export async function signInFirstTime(win) {
  await win.waitFor("the sign-in screen, decided on What's New", () =>
    !!document.querySelector('[data-screen="LoginScreen"] [data-screen="About"][data-decided]'),
  );
  const dialog = `[role="dialog"][aria-label="What's New"]`;
  const notes = await win.text(dialog);
  if (notes) {
    await win.click(`${dialog} button`, "OK");
    await win.gone(dialog);
  }
  await win.waitFor("a connected sign-in", () => !document.body.innerText.includes("You are disconnected"));
  await win.fill("#login-username", "demo");
  await win.fill("#login-password", "demo123");
  await win.click('[data-screen="LoginScreen"] button[type="submit"]');
  await win.waitFor("the signed-in layout", () => !!document.querySelector('[data-frame="AppLayout"]'));
  // The first sign-in makes the first workspace from its template, and the page may show it or
  // the workspace page, whose tab strip holds clicks for two seconds after it came: its tab (or a
  // new workspace, when there is none yet) is clicked until the stock screen shows.
  const stockShown = (_, d) => d.visible(document.querySelector('[data-screen="StockScreen"]'));
  for (let i = 0; i < 20; i++) {
    const landed = await win.waitFor("the stock screen or the workspace page", (_, d) =>
      d.visible(document.querySelector('[data-screen="StockScreen"]')) ? "stock" : d.find('[data-testid="workspace-tile"] button') ? "tiles" : "",
    );
    if (landed === "stock") break;
    // The sign-in's own first workspace, when it comes, is opened rather than a second one made
    // beside it while it is being made.
    const tab = await win
      .waitFor("the first workspace's tab", (_, d) => !!d.find('[data-testid="workspace-tabs"] [role="tab"]'), null, scaled(5000))
      .catch(() => false);
    if (tab) await win.click('[data-testid="workspace-tabs"] [role="tab"]');
    else await win.click('[data-testid="workspace-tile"] button', "New Workspace");
    await win.waitFor("the stock screen", stockShown, null, scaled(2000)).catch(() => undefined);
  }
  await win.waitFor("the stock screen", stockShown);
  return notes;
}

/** An entry of the header's menus: the top item, the lists it opens (by their labels), the entry. */
export async function choose(win, top, ...path) {
  if (!path.length) return win.click(`${HEADER} [role="menuitem"]`, top);
  await win.click(`${HEADER} button, ${HEADER} [role="button"]`, top);
  for (const [i, label] of path.entries()) {
    if (i === path.length - 1) await win.click(`${HEADER} [role="menu"] [role="menuitem"]`, label);
    else await win.hover(`${HEADER} [role="menu"] button`, `${label} ▸`);
  }
}

/**
 * Opens a kind's frame of the stock screen from the header's menus and waits for it (`openFrameOn`).
 */
export const openFrame = (win, kind, top, ...path) => openFrameOn(win, "StockScreen", kind, top, ...path);

/**
 * Opens a kind's frame of `screen` from the header's menus and waits for it, the PIN typed when the
 * frame asks for it first. A choice made while the page was still changing screens (after the
 * sign-in or a change of account) opens nothing: the menu is chosen again, a few times.
 */
export async function openFrameOn(win, screen, kind, top, ...path) {
  const selector = frame(kind, screen);
  for (let i = 0; i < 4; i++) {
    await choose(win, top, ...path);
    const shown = await win
      .waitFor(`the frame of ${kind} or the PIN form`, (s) => (document.querySelector('[data-testid="pin-form"]') ? "pin" : document.querySelector(s) ? "frame" : ""), selector, scaled(10000))
      .catch(() => "");
    if (shown === "pin") {
      await typePin(win);
      await win.waitFor(`the frame of ${kind} after the PIN`, (s) => !!document.querySelector(s), selector);
    }
    if (shown) return selector;
  }
  await win.waitFor(`the frame of ${kind}`, (s) => !!document.querySelector(s), selector, scaled(1000));
  return selector;
}

/** The header's account switched to `account`, whose screen then shows. */
export async function toAccount(win, account, screen) {
  await win.click(`${HEADER} [data-testid="account-selector"]`);
  await win.click(`${HEADER} [data-testid="account-${account}"]`);
  await win.waitFor(`the ${screen} of ${account}`, (s, d) => d.visible(document.querySelector(`[data-screen="${s}"]`)), screen);
}

/** Closes a frame by its Close button and waits for it to go. */
export async function closeFrame(win, selector) {
  await win.click(`:is(${selector}) button[aria-label="Close"]`);
  await win.waitFor(`${selector} closed`, (s) => !document.querySelector(s), selector);
}

/** The six digits of the PIN, one key at a time, each seen by the form before the next. */
export async function typePin(win, pin = "123456") {
  await win.waitFor("the PIN form", () => !!document.querySelector('[data-testid="pin-form"]'));
  for (const [i, digit] of [...pin].entries()) {
    await win.key(digit, '[data-testid="pin-form"]');
    if (i + 1 < pin.length)
      await win.waitFor(`${i + 1} digits of the PIN`, (n) => document.querySelectorAll('[data-testid="pin-circle"][data-filled="1"]').length === n, i + 1);
  }
  await win.gone('[data-testid="pin-form"]');
}

/**
 * Chooses in the drop-down list `label` of the frame `scope` (a combobox whose list the page draws
 * over everything): `choice` is the option's label, or {value} for its value.
 */
export async function pickIn(win, scope, label, choice) {
  await win.click(`:is(${scope}) [role="combobox"][aria-label="${label}"]`);
  const list = `[role="listbox"][aria-label="${label}"]`;
  if (typeof choice === "string") await win.click(`${list} [role="option"]`, choice);
  else await win.click(`${list} [role="option"][data-value="${choice.value}"]`);
  await win.gone(list);
}

/** Closes the list under the bell by its Close button (it has no key of its own). */
export async function closeNotices(win) {
  await win.click(`${HEADER} [role="dialog"] button[aria-label="Close"]`);
  await win.gone('[data-testid="notification-list"]');
}
