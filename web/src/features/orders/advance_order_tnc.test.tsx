// @vitest-environment jsdom
// The advanced-order terms: the broker's page shown as content only, accepted once; a page that
// cannot be read leaves an empty body (no spinner for good) and no way to accept.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { AdvanceOrderTnc } from "./advance_order_tnc";

const core = fakeCoreEachTest();
const URL = "https://broker.example/terms";

beforeEach(() => {
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  core.handle("plugin:sql|select", (a) => ((a as { values: unknown[] }).values[0] === "sku_adv_order_url" ? [{ content: URL }] : []));
});

afterEach(cleanup);

const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd);
const accept = () => screen.getByRole("button", { name: "Ok, Saya Setuju" }) as HTMLButtonElement;

it("shows the page without what runs, and an Enter at its end accepts once", async () => {
  core.handle("fetch_page_content", () => '<p>Syarat <a href="javascript:alert(1)" onclick="x()">baca</a></p><script>window.ran = true</script>');
  core.handle("update_sku_adv_order", () => ({ status: 0, message: "OK", length: null, data: {} }));
  const onAccepted = vi.fn();
  render(<AdvanceOrderTnc onClose={() => undefined} onAccepted={onAccepted} />);
  const link = await screen.findByText("baca");
  expect(link.getAttribute("href")).toBeNull();
  expect(link.getAttribute("onclick")).toBeNull();
  expect(document.querySelector(".kp-order-tnc-body script")).toBeNull();
  expect((sent("fetch_page_content")[0].args as { url: string }).url).toBe(URL);
  // jsdom lays nothing out, so the body is at its end as soon as it is drawn.
  await waitFor(() => expect(accept().disabled).toBe(false));
  fireEvent.keyDown(accept(), { key: "Enter" });
  await waitFor(() => expect(onAccepted).toHaveBeenCalledTimes(1));
  expect(sent("update_sku_adv_order")).toHaveLength(1);
});

it.each([
  ["the page cannot be read", () => Promise.reject("error sending request")],
  ["the page is empty", () => ""],
])("%s: the body stays empty, no spinner runs, and the button stays off", async (_name, page) => {
  core.handle("fetch_page_content", page);
  render(<AdvanceOrderTnc onClose={() => undefined} onAccepted={() => undefined} />);
  await waitFor(() => expect(sent("fetch_page_content")).toHaveLength(1));
  await waitFor(() => expect(screen.queryByRole("progressbar")).toBeNull());
  expect(document.querySelector(".kp-order-tnc-body")?.textContent).toBe("");
  expect(accept().disabled).toBe(true);
  fireEvent.keyDown(accept(), { key: "Enter" });
  expect(sent("update_sku_adv_order")).toHaveLength(0);
});

it("a refused acceptance keeps the dialog, and the form is not told", async () => {
  core.handle("fetch_page_content", () => "<p>Syarat</p>");
  core.handle("update_sku_adv_order", () => Promise.reject({ message: "Internal server error", status: "500" }));
  const onAccepted = vi.fn();
  render(<AdvanceOrderTnc onClose={() => undefined} onAccepted={onAccepted} />);
  await waitFor(() => expect(accept().disabled).toBe(false));
  fireEvent.click(accept());
  await screen.findByRole("alert");
  expect(onAccepted).not.toHaveBeenCalled();
  expect(screen.getByRole("dialog", { name: "Syarat dan Ketentuan" })).toBeTruthy();
});
