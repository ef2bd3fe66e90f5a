// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { profileBlocks } from "./profile_widget";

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
});
