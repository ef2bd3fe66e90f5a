// What the flows of the sandbox's fast day (`--fast-day`) share, whatever drives the page (Chromium
// or the program's own window): the market clock moved on, and the footer's session as the page
// shows it. `call(cmd, args)` is the flow's way to a command of the core; it answers {ok, value}.
import assert from "node:assert/strict";

import { brokerCall } from "./support.mjs";

/** Moves the fast day on: from `from` ("HH:MM:SS"), `pace` exchange seconds a tick; the broker's answer. */
export async function moveMarketDayOn(call, from, pace) {
  const app = await call("get_app_access_token");
  assert.equal(app.ok, true, JSON.stringify(app.value));
  const moved = await brokerCall("POST", "/sandbox/market-clock", { app: app.value, user: "" }, { from, pace });
  assert.equal(moved.status, 200, JSON.stringify(moved.body));
  return moved.body;
}

/** In the page: whether the footer's market session reads `label`. */
export const sessionReads = (label) => document.querySelector('[data-testid="market-session"]')?.textContent.trim() === `● ${label}`;
