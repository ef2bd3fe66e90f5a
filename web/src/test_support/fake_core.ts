// A fresh fake core for every test of a file, installed before the test and taken away after it.
import { afterEach, beforeEach } from "vitest";

import { createFakeCore, type FakeCore } from "../libraries/core_fake";

/**
 * Call at the top of a test file, before its own hooks: the fake is installed first and removed
 * last, after the file's own clean-up. The object answers for the current test's fake.
 */
export function fakeCoreEachTest(options: { label?: string } = {}): FakeCore {
  let current: FakeCore | null = null;
  let undo = () => undefined as void;
  beforeEach(() => {
    current = createFakeCore(options);
    undo = current.install();
  });
  afterEach(() => {
    undo();
    current = null;
  });
  const now = () => {
    if (!current) throw new Error("the fake core is there only while a test runs");
    return current;
  };
  return {
    get transport() {
      return now().transport;
    },
    get calls() {
      return now().calls;
    },
    handle: (cmd, answer) => now().handle(cmd, answer),
    emitNative: (event, payload) => now().emitNative(event, payload),
    listenerCount: (event) => now().listenerCount(event),
    install: () => now().install(),
  };
}
