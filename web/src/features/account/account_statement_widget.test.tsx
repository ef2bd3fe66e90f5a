// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { ConfirmProvider } from "../../components/common/confirm";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import AccountStatementWidget, { periodErrors, plainFileName } from "./account_statement_widget";

const core = fakeCoreEachTest();
afterEach(() => cleanup());

describe("account statement", () => {
  it("saves a server's file name only as a plain name", () => {
    const cases: Array<[string, string]> = [
      ["statement-0010001T.pdf", "statement-0010001T.pdf"],
      ["../../.bashrc", "bashrc"],
      ["a/b\\c.pdf", "c.pdf"],
      ["..", "statement.pdf"],
      [".hidden.pdf", "hidden.pdf"],
      ["x..y.pdf", "x.y.pdf"],
      ["bad\u0000name:?.pdf", "badname.pdf"],
      ["", "statement.pdf"],
    ];
    for (const [given, saved] of cases) expect(plainFileName(given), given).toBe(saved);
  });

  it("asks for the period's fields and refuses a month after this one", () => {
    const today = new Date(2026, 11, 16);
    expect(periodErrors("Trade Confirmation", "", "", "", today).date).toBe("Date is required");
    expect(periodErrors("Monthly Statement", "", "", "", today)).toEqual({ date: "", month: "Month is required", year: "Year is required" });
    expect(periodErrors("Monthly Statement", "", "0", "2027", today).month).toBe("Period exceeded");
    expect(periodErrors("Monthly Statement", "", "11", "2026", today)).toEqual({ date: "", month: "", year: "" });
  });
});

describe("account statement download", () => {
  const report = (names: string[]) => ({ data: { remarks: "available", docData: names.map((fileName) => ({ fileName, docData: btoa("%PDF-1.4") })) } });

  it("saves each document under its date and reports a download that saved nothing as an error", async () => {
    usePinValidationStore.setState({ pinAuthenticated: true });
    const cases: Array<{ names: string[]; fails: string[]; shown: string }> = [
      { names: ["a.pdf", "b.pdf"], fails: [], shown: "Download Success! please check download folder" },
      { names: ["a.pdf", "b.pdf"], fails: ["a.pdf"], shown: "Download Success! please check download folder" },
      { names: ["a.pdf"], fails: ["a.pdf"], shown: "Download Trade Confirmation , Error: No such folder" },
    ];
    for (const { names, fails, shown } of cases) {
      core.handle("get_quendral_download_report", () => report(names));
      core.handle("plugin:fs|write_file", (args) => {
        if (fails.some((f) => String((args as { path?: string }).path).endsWith(f))) throw new Error("No such folder");
        return null;
      });
      const view = render(
        <ConfirmProvider>
          <AccountStatementWidget record={widgetRecord("stk-account-statement")} />
        </ConfirmProvider>,
      );
      fireEvent.change(screen.getByLabelText("Date"), { target: { value: "2026-12-15" } });
      fireEvent.click(screen.getByRole("button", { name: "Download" }));
      expect(await screen.findByText(shown)).toBeTruthy();
      const written = core.calls.filter((c) => c.cmd === "plugin:fs|write_file").map((c) => String((c.args as { path?: string }).path));
      expect(written.slice(-names.length)).toEqual(names.map((n) => `20261215-${n}`));
      // The document's base64 reaches the core as the server sent it, for the core to decode.
      const data = core.calls.filter((c) => c.cmd === "plugin:fs|write_file").map((c) => (c.args as { data?: string }).data);
      expect(data.slice(-names.length)).toEqual(names.map(() => btoa("%PDF-1.4")));
      view.unmount();
    }
  });
});
