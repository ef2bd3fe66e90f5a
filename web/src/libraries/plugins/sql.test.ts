import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", () => ({ invoke: vi.fn() }));

// The shared test set-up may have loaded the module with the real core already: load it afresh so
// that it calls the mock.
let Database: typeof import("./sql").Database;
let fakeInvoke: ReturnType<typeof vi.mocked<typeof import("../core").invoke>>;
beforeEach(async () => {
  vi.resetModules();
  ({ Database } = await import("./sql"));
  fakeInvoke = vi.mocked((await import("../core")).invoke);
  fakeInvoke.mockReset();
});

describe("Database", () => {
  it("loads the address it is given and sends every statement with its bound values", async () => {
    fakeInvoke.mockImplementation(async (cmd: string, args?: unknown) => {
      if (cmd === "plugin:sql|load") return (args as { db: string }).db;
      if (cmd === "plugin:sql|select") return [{ lot: 100 }];
      if (cmd === "plugin:sql|execute") return [3, 17];
      throw `unexpected ${cmd}`;
    });
    const db = await Database.load("sqlite:///home/u/.local/share/id.quendral.kovra/kovraplus.db");
    await expect(db.select("SELECT * from all_stock WHERE stockcode = $1 LIMIT 1", ["BBCA"])).resolves.toEqual([
      { lot: 100 },
    ]);
    await expect(db.execute("DELETE FROM notifications where timestamp < ?", [1700000000])).resolves.toEqual({
      rowsAffected: 3,
      lastInsertId: 17,
    });
    expect(fakeInvoke.mock.calls).toEqual([
      ["plugin:sql|load", { db: "sqlite:///home/u/.local/share/id.quendral.kovra/kovraplus.db" }],
      [
        "plugin:sql|select",
        {
          db: "sqlite:///home/u/.local/share/id.quendral.kovra/kovraplus.db",
          query: "SELECT * from all_stock WHERE stockcode = $1 LIMIT 1",
          values: ["BBCA"],
        },
      ],
      [
        "plugin:sql|execute",
        {
          db: "sqlite:///home/u/.local/share/id.quendral.kovra/kovraplus.db",
          query: "DELETE FROM notifications where timestamp < ?",
          values: [1700000000],
        },
      ],
    ]);
  });

  it("passes the core's refusal on unchanged", async () => {
    fakeInvoke.mockImplementation(async (cmd: string) => {
      if (cmd === "plugin:sql|load") return "sqlite:///db";
      throw "only one statement is allowed per call";
    });
    const db = await Database.load("sqlite:///db");
    await expect(db.execute("SELECT 1; DROP TABLE session")).rejects.toBe("only one statement is allowed per call");
  });
});
