// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { widgetRecord } from "../../test_support/widget_records";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { frameMessage } from "./ipo_frame";
import IpoWidget from "./ipo_widget";

// The program's own window serves the "ipo" scheme; a plain browser page does not (last case).
const schemes = vi.hoisted(() => ({ served: true }));
vi.mock("../../libraries/schemes", () => ({ servesSchemes: () => schemes.served }));

const core = fakeCoreEachTest();
let tokens = 0;

beforeEach(() => {
  schemes.served = true;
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
