// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { widgetRecord } from "../../test_support/widget_records";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { frameMessage } from "./ipo_frame";
import IpoWidget from "./ipo_widget";

// The program's own window serves the "ipo" scheme; a page of the core's loopback transport gets
// it on a port of its own; another plain browser page does not (last case).
const schemes = vi.hoisted(() => ({ served: true, loopback: null as string | null }));
vi.mock("../../libraries/schemes", () => ({
  servesSchemes: () => schemes.served,
  schemeBase: (_scheme: string, nativeBase: string) => Promise.resolve(schemes.served ? nativeBase : schemes.loopback),
}));

const core = fakeCoreEachTest();
let tokens = 0;

beforeEach(() => {
  schemes.served = true;
  schemes.loopback = null;
  tokens = 0;
  core.handle("pause_pin", () => null);
  core.handle("get_user_access_token", () => `token-${++tokens}`);
});
afterEach(() => cleanup());

const post = (origin: string, data: unknown) => act(() => void window.dispatchEvent(new MessageEvent("message", { origin, data })));
const frame = () => screen.getByTitle("e-IPO") as HTMLIFrameElement;

describe("the e-IPO frame", () => {
  it("ignores messages of any origin but the scheme's base", () => {
    expect(frameMessage("ipo://proxy.evil", { instruksi: "token_expire", lastPage: "x" }, "ipo://proxy")).toEqual({ kind: "none" });
    expect(frameMessage("http://localhost", { instruksi: "download", link: "https://x" }, "ipo://proxy")).toEqual({ kind: "none" });
    expect(frameMessage("ipo://proxy", { instruksi: "download", link: "https://x/f.pdf" }, "ipo://proxy")).toEqual({ kind: "download", link: "https://x/f.pdf" });
  });

  it("shows the base once a token is known, and after an expired token reopens at the page it was on with a new one", async () => {
    render(<IpoWidget record={widgetRecord("stk-ipo", { width: 1366, height: 588 })} />);
    await waitFor(() => expect(frame().getAttribute("src")).toBe("ipo://proxy/"));
    post("https://evil.example", { instruksi: "token_expire", lastPage: "orders" });
    expect(frame().getAttribute("src")).toBe("ipo://proxy/");
    expect(tokens).toBe(1);
    post("ipo://proxy", { instruksi: "token_expire", lastPage: "offers/ABCD" });
    await waitFor(() => expect(tokens).toBe(2));
    await waitFor(() => expect(frame().getAttribute("src")).toBe("ipo://proxy/offers/ABCD"));
    expect(screen.getByTestId("ipo").dataset.generation).toBe("2");
  });

  it("waits for a token other than the one the site turned down, and then reopens where the site was", async () => {
    let current = "token-1";
    core.handle("get_user_access_token", () => {
      tokens++;
      return current;
    });
    render(<IpoWidget record={widgetRecord("stk-ipo")} />);
    await waitFor(() => expect(frame().getAttribute("src")).toBe("ipo://proxy/"));
    post("ipo://proxy", { instruksi: "token_expire", lastPage: "e-ipo/offering?code=ABCD" });
    await waitFor(() => expect(tokens).toBe(2));
    // The same stale token: the frame stays on the site's own notice, it does not reload.
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByTestId("ipo").dataset.generation).toBe("1");
    expect(frame().getAttribute("src")).toBe("ipo://proxy/");
    // The core's renewal: the frame opens again at that page.
    current = "token-2";
    act(() => core.emitNative("update_user_tokens_in_db", "token-2"));
    await waitFor(() => expect(frame().getAttribute("src")).toBe("ipo://proxy/e-ipo/offering?code=ABCD"));
    expect(screen.getByTestId("ipo").dataset.generation).toBe("2");
    // A routine renewal afterwards leaves the open page alone (a form being filled in stays).
    act(() => core.emitNative("update_user_tokens_in_db", "token-3"));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.getByTestId("ipo").dataset.generation).toBe("2");
  });

  it("in a page of the loopback transport, loads from the port it serves the scheme on and hears only that origin", async () => {
    schemes.served = false;
    schemes.loopback = "http://127.0.0.1:41234";
    render(<IpoWidget record={widgetRecord("stk-ipo")} />);
    await waitFor(() => expect(frame().getAttribute("src")).toBe("http://127.0.0.1:41234/"));
    post("ipo://proxy", { instruksi: "token_expire", lastPage: "x" });
    post("http://127.0.0.1:41235", { instruksi: "token_expire", lastPage: "x" });
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(tokens).toBe(1);
    post("http://127.0.0.1:41234", { instruksi: "token_expire", lastPage: "e-ipo" });
    await waitFor(() => expect(frame().getAttribute("src")).toBe("http://127.0.0.1:41234/e-ipo"));
    expect(screen.queryByTestId("ipo-elsewhere")).toBeNull();
  });

  it("draws nothing while the token is empty", async () => {
    core.handle("get_user_access_token", () => "");
    render(<IpoWidget record={widgetRecord("stk-ipo")} />);
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "get_user_access_token")).toBe(true));
    expect(screen.queryByTitle("e-IPO")).toBeNull();
  });

  it("draws no frame in a page that does not serve the scheme, and says where the pages open", async () => {
    schemes.served = false;
    render(<IpoWidget record={widgetRecord("stk-ipo")} />);
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "get_user_access_token")).toBe(true));
    expect(screen.queryByTitle("e-IPO")).toBeNull();
    expect(screen.getByText("The e-IPO pages open in the program's own window.")).toBeTruthy();
  });
});
