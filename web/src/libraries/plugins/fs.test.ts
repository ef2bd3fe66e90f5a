import { beforeEach, describe, expect, it, vi } from "vitest";

import { invoke } from "../core";
import { BaseDirectory, base64ToBytes, bytesToBase64, readFile, readTextFile, writeFile } from "./fs";

vi.mock("../core", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

beforeEach(() => {
  fakeInvoke.mockReset();
});

describe("files", () => {
  it("sends the bytes as base64 with the base folder and reads them back unchanged", async () => {
    const bytes = new Uint8Array([0, 1, 127, 128, 254, 255]);
    fakeInvoke.mockResolvedValueOnce(null);
    await writeFile("statement.pdf", bytes, { baseDir: BaseDirectory.Download });
    expect(fakeInvoke).toHaveBeenLastCalledWith("plugin:fs|write_file", {
      path: "statement.pdf",
      options: { baseDir: "Download" },
      data: "AAF/gP7/",
    });
    fakeInvoke.mockResolvedValueOnce("AAF/gP7/");
    await expect(readFile("/cache/screenshots/window-1.png")).resolves.toEqual(bytes);
    expect(fakeInvoke).toHaveBeenLastCalledWith("plugin:fs|read_file", { path: "/cache/screenshots/window-1.png" });
  });

  it("keeps large files and text intact", async () => {
    const big = new Uint8Array(200_000).map((_, i) => (i * 7) % 256);
    const round = base64ToBytes(bytesToBase64(big));
    expect(round.length).toBe(big.length);
    expect(round.every((b, i) => b === big[i])).toBe(true);
    fakeInvoke.mockResolvedValueOnce(bytesToBase64(new TextEncoder().encode("Rp 1.000,00 – ok\n")));
    await expect(readTextFile("kovraplus.log", { baseDir: BaseDirectory.AppLog })).resolves.toBe("Rp 1.000,00 – ok\n");
  });

  it("passes a refusal on", async () => {
    fakeInvoke.mockRejectedValueOnce("forbidden path: /home/u/Documents/x");
    await expect(writeFile("/home/u/Documents/x", new Uint8Array([1]))).rejects.toBe(
      "forbidden path: /home/u/Documents/x",
    );
  });
});
