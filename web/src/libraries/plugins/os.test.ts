// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";

import { arch, locale, platform, type } from "./os";

afterEach(() => {
  delete window.__KOVRAPLUS__;
});

describe("os values", () => {
  it("reads what the native side injected", () => {
    window.__KOVRAPLUS__ = {
      os: { platform: "linux", family: "unix", type: "linux", arch: "x86_64", version: "6.1", hostname: "h", locale: null, exe_extension: "" },
    } as never;
    expect([platform(), type(), arch(), locale()]).toEqual(["linux", "linux", "x86_64", null]);
  });

  it("is empty outside the program", () => {
    expect([platform(), type(), arch()]).toEqual(["", "", ""]);
  });
});
