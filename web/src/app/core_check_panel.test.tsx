// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";

import { createFakeCore } from "../libraries/core_fake";
import { CoreCheckPanel } from "./core_check_panel";

let restore: (() => void) | null = null;

afterEach(() => {
  cleanup();
  restore?.();
  restore = null;
});

function fill(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

it("shows a command's answer, and its error value unchanged", async () => {
  const core = createFakeCore();
  restore = core.install();
  core.handle("get_cargo_pkg_name", () => "kovraplus");
  core.handle("login", () => Promise.reject({ message: "Not found", status: "404", body: '{"message":"x"}' }));
  render(<CoreCheckPanel />);

  fill("Command", "get_cargo_pkg_name");
  fireEvent.click(screen.getByRole("button", { name: "Invoke" }));
  const result = screen.getByLabelText("Result");
  await waitFor(() => expect(result.dataset.state).toBe("ok"));
  expect(result.textContent).toBe('"kovraplus"');

  fill("Command", "login");
  fill("Arguments", '{"username":"u"}');
  fireEvent.click(screen.getByRole("button", { name: "Invoke" }));
  await waitFor(() => expect(result.dataset.state).toBe("error"));
  expect(JSON.parse(result.textContent ?? "")).toEqual({ message: "Not found", status: "404", body: '{"message":"x"}' });
  expect(core.calls.at(-1)).toEqual({ cmd: "login", args: { username: "u" } });
});

it("hears what it listens to, its own emits included, and stops when it goes", async () => {
  const core = createFakeCore();
  restore = core.install();
  const { unmount } = render(<CoreCheckPanel />);

  fill("Event to listen to", "RefreshPosition");
  fireEvent.click(screen.getByRole("button", { name: "Listen" }));
  await waitFor(() => expect(screen.getByLabelText("Listening").textContent).toBe("RefreshPosition"));

  fill("Event to emit", "RefreshPosition");
  fill("Payload", '{"n":1}');
  fireEvent.click(screen.getByRole("button", { name: "Emit" }));
  core.emitNative("RefreshPosition");
  await waitFor(() => expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
    'RefreshPosition {"n":1}',
    "RefreshPosition null",
  ]));

  fill("Target window", "sub-1");
  fireEvent.click(screen.getByRole("button", { name: "Emit" }));
  await waitFor(() => expect(screen.getByLabelText("Emitted").textContent).toBe("sent"));
  expect(core.calls.at(-1)).toEqual({
    cmd: "plugin:event|emit_to",
    args: { label: "sub-1", event: "RefreshPosition", payload: { n: 1 } },
  });

  unmount();
  expect(core.listenerCount("RefreshPosition")).toBe(0);
});
