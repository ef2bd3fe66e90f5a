import { beforeEach, describe, expect, it, vi } from "vitest";

import { invoke } from "../core";
import { check } from "./updater";

vi.mock("../core", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

beforeEach(() => {
  fakeInvoke.mockReset();
});

describe("updater", () => {
  it("reports no update as null", async () => {
    fakeInvoke.mockResolvedValueOnce(null);
    await expect(check()).resolves.toBeNull();
  });

  it("installs the update it was offered", async () => {
    fakeInvoke.mockResolvedValueOnce({ rid: 7, version: "1.13.0", currentVersion: "1.12.0" });
    const update = await check();
    expect(update?.version).toBe("1.13.0");
    fakeInvoke.mockResolvedValueOnce(null);
    await update?.downloadAndInstall();
    expect(fakeInvoke).toHaveBeenLastCalledWith("plugin:updater|download_and_install", { rid: 7 });
  });
});
