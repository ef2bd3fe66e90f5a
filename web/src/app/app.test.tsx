// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";

import { App } from "./app";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = "";
  delete document.body.dataset.ready;
});

it("shows the product name and marks the body ready after the first render", async () => {
  const container = document.createElement("div");
  document.body.appendChild(container);
  expect(document.body.dataset.ready).toBeUndefined();
  const root = createRoot(container);
  await act(async () => root.render(<App />));
  expect(container.textContent).toContain("Kovra Plus");
  expect(document.body.dataset.ready).toBe("1");
  act(() => root.unmount());
});
