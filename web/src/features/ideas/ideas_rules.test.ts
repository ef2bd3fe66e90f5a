import { describe, expect, it } from "vitest";

import { actionSide, pageStart, pickSides, targetDateText, targetPctText, thumbnailOf } from "./ideas_rules";

describe("the ideas' rules", () => {
  it.each([
    ["buy|B", "B"],
    ["order|S", "S"],
    ["buy", null],
    ["x|Q", null],
    ["", null],
  ])("an action handler %j names the side %j", (handler, side) => {
    expect(actionSide(handler)).toBe(side);
  });

  it.each([
    ["BUY", ["Buy"]],
    ["sell", ["Sell"]],
    ["HOLD", ["Buy", "Sell"]],
  ])("a %s pick offers %j", (type, sides) => {
    expect(pickSides({ code: "BBCA", type })).toEqual(sides);
  });

  it("pages by 20, thumbnails from the first slide else the first media picture, and writes targets", () => {
    expect([pageStart(0), pageStart(3)]).toEqual([0, 60]);
    expect(thumbnailOf({ title: "", sliders: [], mediaContent: [{ mediaUrl: "a.mp3" }, { mediaImage: "m.png" }] })).toBe("m.png");
    expect(thumbnailOf({ title: "", sliders: [{ imageURL: "s.png" }], mediaContent: [{ mediaImage: "m.png" }] })).toBe("s.png");
    expect(targetPctText({ code: "A", type: "BUY", targetPct: "12.5" })).toBe("+12.5%");
    expect(targetPctText({ code: "A", type: "SELL", targetPct: "-8" })).toBe("-8%");
    expect(targetDateText("2026-02-03")).toBe("03 Feb");
  });
});
