// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import ProfileWidget, { profileBlocks } from "./profile_widget";

const core = fakeCoreEachTest();
afterEach(() => cleanup());

describe("profile widget", () => {
  it("shows a dash for every empty value and joins the address lines", () => {
    const blocks = profileBlocks({ birthday: "1990-05-04", address1: "Jl. Sudirman 1", address2: "", address3: "Jakarta", email: "" });
    const line = (title: string, label: string) => blocks.find((b) => b.title === title)?.lines.find(([l]) => l === label)?.[1];
    expect(line("Personal Data", "Date of Birth :")).toBe("04 May 1990");
    expect(line("Personal Data", "Home Address :")).toBe("Jl. Sudirman 1, Jakarta");
    expect(line("Personal Data", "E-mail Address : ")).toBe("-");
    expect(line("Account Info", "SRE : ")).toBe("-");
    expect(blocks.map((b) => b.title)).toEqual(["Personal Data", "RDN Account", "Personal Account", "Document", "Account Info"]);
  });

  it("shows a refused load with its text and a retry instead of spinning, and the retry loads", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    // No answer installed yet: the core refuses the command.
    render(<ProfileWidget record={widgetRecord("stk-personal-data", { width: 380, height: 570 })} />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Command get_account_info not found");
    expect(document.querySelector(".kp-spinner")).toBeNull();

    core.handle("get_account_info", () => ({ data: [{ accname: "BUDI SANTOSO", email: "budi@example.com" }] }));
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect((await screen.findByTestId("profile-data")).textContent).toContain("BUDI SANTOSO");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(core.calls.filter((c) => c.cmd === "get_account_info")).toHaveLength(2);
  });

  it("reads the server's reason out of a refused call's body", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_account_info", () => {
      throw { message: "There was a problem with your request", status: "500", body: JSON.stringify({ message: "Layanan sedang sibuk" }) };
    });
    render(<ProfileWidget record={widgetRecord("stk-personal-data")} />);
    expect((await screen.findByRole("alert")).textContent).toContain("Layanan sedang sibuk");
  });
});
