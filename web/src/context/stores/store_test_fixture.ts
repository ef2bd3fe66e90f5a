// Where every store test starts: empty storage, no database connection yet and a fresh fake core;
// after each test, real timers and the real functions behind any spies are back.
import { afterEach, beforeEach, vi } from "vitest";

import type { FakeCore } from "../../libraries/core_fake";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { useDBPoolStore } from "./db_pool_store";

/** Call at the top of the test file, before its own hooks. */
export function storeTestEachTest(): FakeCore {
  const core = fakeCoreEachTest();
  beforeEach(() => {
    localStorage.clear();
    useDBPoolStore.getState().setDBConnectionPool(null);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return core;
}
