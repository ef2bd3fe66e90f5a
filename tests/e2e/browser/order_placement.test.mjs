// An order whose answer never comes back: the broker takes it, but the answer is held and the
// connection dropped, or held past the core's time-out. The Buy Order widget says so, keeps what the
// form held, reads the order list again, and sends nothing more: the broker holds the order once.
//
// The flow's own relay stands on 127.0.0.1 between the program and the sandbox broker (which runs on
// a port of its own); it passes the bytes both ways and, once armed, keeps the broker's answer of
// each request from the program until it resets that connection. It reads no TLS: it only counts the
// bytes the program sent in application-data records, which the handshake does not reach.
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { after, before, test } from "node:test";

import { ACCOUNT, STOCK, enterPin, number, pickStock, restingPrice } from "./order_flows.mjs";
import { brokerCall, clearToasts, invoke, launchBrowser, openPage, scaled, signInToStock, thousands, withSandbox } from "./support.mjs";

const PROGRAM_PORT = Number(process.env.KOVRAPLUS_SANDBOX_GATEWAY_PORT || 8443);
// More application data than a TLS 1.3 Finished carries: the program's request has gone out.
const REQUEST_BYTES = 200;

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function freePort() {
  const server = createServer();
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok));
  return port;
}

/** The relay from the program's gateway port to the broker's; `arm()` starts holding answers, `drop()` resets what it held. */
async function startRelay(brokerPort) {
  const { connect } = await import("node:net");
  const links = new Set();
  let armed = false;
  const server = createServer((program) => {
    const broker = connect({ host: "127.0.0.1", port: brokerPort });
    // caught: its request went out while armed, so its answer never reaches the program.
    const link = { program, broker, sent: 0, pending: Buffer.alloc(0), caught: false, held: false };
    links.add(link);
    program.on("data", (chunk) => {
      // The TLS records the program sends: type, version, length, then the payload.
      link.pending = Buffer.concat([link.pending, chunk]);
      while (link.pending.length >= 5 && link.pending.length >= 5 + link.pending.readUInt16BE(3)) {
        if (link.pending[0] === 23) link.sent += link.pending.readUInt16BE(3);
        link.pending = link.pending.subarray(5 + link.pending.readUInt16BE(3));
      }
      if (armed && link.sent > REQUEST_BYTES) link.caught = true;
      broker.write(chunk);
    });
    broker.on("data", (chunk) => {
      if (armed && link.sent > REQUEST_BYTES) link.caught = true;
      if (link.caught) link.held = true;
      else program.write(chunk);
    });
    const end = () => {
      links.delete(link);
      program.destroy();
      broker.destroy();
    };
    program.on("close", end);
    broker.on("close", end);
    program.on("error", () => undefined);
    broker.on("error", () => undefined);
  });
  await new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(PROGRAM_PORT, "127.0.0.1", ok);
  });
  return {
    arm: () => (armed = true),
    /** Resets every connection caught while armed, its answer come or not (the program sees it dropped), and lets later answers through. */
    drop() {
      armed = false;
      for (const link of links) if (link.caught) link.program.resetAndDestroy();
    },
    held: () => [...links].filter((l) => l.held).length,
    close: () => {
      for (const link of links) link.program.destroy();
      return new Promise((ok) => server.close(ok));
    },
  };
}

test("an order whose answer is lost says so, keeps the form, reads the order list again and is held by the broker once", async (t) => {
  const brokerPort = await freePort();
  const relay = await startRelay(brokerPort);
  try {
    await withSandbox(t, browser, { market: true, gatewayPort: brokerPort }, async (shell, context) => {
      await signInToStock(shell);
      const panel = await openPage(context);
      const tokens = { app: (await invoke(panel, "get_app_access_token")).value, user: (await invoke(panel, "get_user_access_token")).value };
      // The broker's own list, past the relay.
      const brokerOrders = async () => {
        const answer = await brokerCall("GET", `/kp-order-stock/v3/list/${ACCOUNT}`, tokens, undefined, brokerPort);
        assert.equal(answer.status, 200, JSON.stringify(answer.body));
        return answer.body.data ?? [];
      };
      const at = async (price) => (await brokerOrders()).filter((o) => o.stockCode === STOCK && o.buySell === "B" && o.ordPrice === price);

      await shell.waitForFunction(() => (JSON.parse(localStorage.getItem("fraksi_store") ?? "null")?.state?.fraksi ?? []).length > 0);
      await shell.keyboard.press("F2");
      const widget = shell.locator('[data-testid="widget-stk-buy-order"]');
      await widget.waitFor();
      await enterPin(shell);
      const form = widget.locator('[data-testid="order-form-buy"]');
      await form.waitFor();
      await pickStock(form, STOCK);
      const { price: low, tick } = await restingPrice(shell, panel);
      const price = form.locator('input[name="ordPrice"]');
      const lots = form.locator('input[name="ordQty"]');
      const dialog = widget.locator('[data-testid="order-confirmation-buy"]');
      // Today's basic orders under the form, as the page last read them.
      await widget.locator('[data-testid="buy-bottom-tabs"]').getByRole("tab", { name: "Basic", exact: true }).click();
      const listed = (p) =>
        shell.waitForFunction(
          (want) => [...document.querySelectorAll('[data-testid="buy-bottom-tabs"] tr')].some((tr) => [want.stock, want.price].every((text) => tr.textContent.includes(text))),
          { stock: STOCK, price: thousands(p) },
          { timeout: scaled(60000) },
        );

      const cases = [
        // The broker's answer is held and its connection then reset: the transfer fails.
        { name: "dropped", price: low, lots: 2, message: "Something went wrong handling this request", drop: "once placed" },
        // The answer is held past the core's time-out of 10 s; only then is the connection reset.
        { name: "timed out", price: low - tick, lots: 3, message: "The request timed out. Please try again.", drop: "after the message" },
      ];
      for (const c of cases) {
        await clearToasts(shell);
        await price.fill(String(c.price));
        await price.press("Tab");
        await lots.fill(String(c.lots));
        await lots.press("Tab");
        await form.getByRole("button", { name: "Submit Buy" }).click();
        await dialog.waitFor();
        relay.arm();
        await shell.keyboard.press("Enter");
        // The broker has the order, and the relay holds its answer from the program.
        for (let i = 0; i < scaled(120) && (await at(c.price)).length === 0; i++) await shell.waitForTimeout(250);
        assert.equal((await at(c.price)).length, 1, `${c.name}: the broker took the order`);
        for (let i = 0; i < scaled(120) && relay.held() === 0; i++) await shell.waitForTimeout(250);
        assert.ok(relay.held() > 0, `${c.name}: the answer is held`);
        if (c.drop === "after the message") await shell.getByText(c.message).first().waitFor({ timeout: scaled(60000) });
        relay.drop();
        await shell.getByText(c.message).first().waitFor({ timeout: scaled(60000) });
        await dialog.waitFor({ state: "detached" });
        // The form keeps its stock, price and lots, for the user to look before sending anything again.
        assert.equal(number(await price.inputValue()), c.price, c.name);
        assert.equal(number(await lots.inputValue()), c.lots, c.name);
        // The page read the list again: the order the broker took stands in it.
        await listed(c.price);
        const placed = await at(c.price);
        assert.equal(placed.length, 1, `${c.name}: ${JSON.stringify(placed)}`);
        assert.equal(placed[0].ordQty, c.lots * 100);
      }
      // Nothing was sent again later either.
      assert.equal((await at(low)).length, 1);
      assert.equal((await at(low - tick)).length, 1);
    });
  } finally {
    await relay.close();
  }
});
