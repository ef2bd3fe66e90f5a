// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";

import { useLoginStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { workspaceActions, type WorkspaceActions } from "../../context/workspace/workspace_actions";
import { workspaceCalls } from "../../context/workspace/workspace_calls";
import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { WorkspaceTabContainer } from "./workspace_tabs";

let core: FakeCore;
let undo: () => void;
let toasts: string[];
let paths: string[];

function actions(): WorkspaceActions {
  return workspaceActions({
    ws: useWorkspaceStore,
    widgets: useWidgetStore,
    windowId: () => "main",
    widgetUserId: () => "0012345T",
    pathname: () => "/stock",
    navigate: (p) => void paths.push(p),
    emit: () => undefined,
    toast: { error: (t) => void toasts.push(t), success: (t) => void toasts.push(t) },
    capture: async () => "data:image/png;base64,AAAA",
    calls: workspaceCalls,
    sleep: async () => undefined,
  });
}

function strip(path = "/stock") {
  const a = actions();
  render(
    <MemoryRouter initialEntries={[path]}>
      <WorkspaceTabContainer actions={a} />
    </MemoryRouter>,
  );
  return a;
}

const add = (name: string, template?: string) => act(() => void useWorkspaceStore.getState().addWorkspace([], name, template));
const names = () => useWorkspaceStore.getState().workspaces().map((w) => w.workspace_name);

beforeEach(() => {
  localStorage.clear();
  core = createFakeCore();
  undo = core.install();
  toasts = [];
  paths = [];
  useLoginStore.setState({ username: "budi", userid: "budi" });
  useWorkspaceStore.setState({ workspaceData: [], templateWorkspaceData: [], disableNavigating: false });
});

afterEach(() => {
  cleanup();
  undo();
});

describe("workspace tab strip", () => {
  it("shows one tab per workspace of the user and a '+' only below 15 tabs; none on /mutual", () => {
    useWorkspaceStore.setState({
      workspaceData: Array.from({ length: 15 }, (_, i) => ({
        id: `w${i}`,
        widget_layout: [],
        workspace_name: `W${i}`,
        saved: true,
        user_id: i === 14 ? "someone-else" : "budi",
        active: i === 0,
      })),
    });
    strip();
    expect(screen.getAllByRole("tab")).toHaveLength(14);
    expect(screen.getByLabelText("New workspace")).toBeTruthy();
    act(() => useWorkspaceStore.setState((s) => ({ workspaceData: s.workspaceData.map((w) => ({ ...w, user_id: "budi" })) })));
    expect(screen.getAllByRole("tab")).toHaveLength(15);
    expect(screen.queryByLabelText("New workspace")).toBeNull();
    cleanup();
    strip("/mutual");
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
  });

  it("the stock screen without tabs starts a new one by itself", async () => {
    strip();
    await waitFor(() => expect(paths).toEqual(["/workspace"]));
  });

  it("renames a linked tab in place, dropping other characters as typed; Escape cancels", async () => {
    add("Trading");
    add("Mine", "tpl-1");
    useWorkspaceStore.setState({ disableNavigating: false });
    strip();
    fireEvent.doubleClick(screen.getByText("Trading"));
    expect(screen.queryByLabelText("Workspace name")).toBeNull();

    fireEvent.doubleClick(screen.getByText("Mine"));
    const field = screen.getByLabelText("Workspace name") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "My #1 desk!" } });
    expect(field.value).toBe("My 1 desk");
    fireEvent.keyDown(field, { key: "Escape" });
    expect(names()).toEqual(["Trading", "Mine"]);

    fireEvent.doubleClick(screen.getByText("Mine"));
    fireEvent.change(screen.getByLabelText("Workspace name"), { target: { value: "trading" } });
    fireEvent.keyDown(screen.getByLabelText("Workspace name"), { key: "Enter" });
    await waitFor(() => expect(toasts).toEqual(["Workspace name already exists!"]));

    fireEvent.doubleClick(screen.getByText("Mine"));
    fireEvent.change(screen.getByLabelText("Workspace name"), { target: { value: "Scalping" } });
    fireEvent.blur(screen.getByLabelText("Workspace name"));
    await waitFor(() => expect(names()).toEqual(["Trading", "Scalping"]));
    // The back end cannot take the name yet: the tab keeps it and the failure shows.
    await waitFor(() => expect(toasts.at(-1)).toBe("Failed to rename workspace"));
  });

  it("closing an unlinked tab asks in the save popup; 'Don't Save' closes it", async () => {
    add("Alpha");
    add("Beta");
    useWorkspaceStore.setState({ disableNavigating: false });
    strip();
    fireEvent.click(screen.getAllByLabelText("Close workspace")[0]);
    const popup = await screen.findByRole("dialog", { name: "Save Template" });
    expect((popup.querySelector('input[placeholder="Workspace template name"]') as HTMLInputElement).value).toBe("Alpha");
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(toasts).toEqual(["Failed save workspace template"]));
    expect(names()).toEqual(["Alpha", "Beta"]);
    // Tab actions pause for 2 s after the active tab changed.
    fireEvent.click(screen.getAllByLabelText("Close workspace")[0]);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => useWorkspaceStore.setState({ disableNavigating: false }));
    await waitFor(() => expect(screen.getAllByLabelText("Close workspace")).toHaveLength(2));

    fireEvent.click(screen.getAllByLabelText("Close workspace")[0]);
    fireEvent.click(await screen.findByText("Don't Save"));
    expect(names()).toEqual(["Beta"]);
  });

  it("a click switches tabs", async () => {
    add("Alpha");
    add("Beta");
    useWorkspaceStore.setState({ disableNavigating: false });
    strip();
    fireEvent.click(screen.getByText("Alpha"));
    await waitFor(() => expect(screen.getByText("Alpha").closest('[role="tab"]')!.getAttribute("aria-selected")).toBe("true"));
    expect(screen.getByText("Beta").closest('[role="tab"]')!.getAttribute("aria-selected")).toBe("false");
  });
});
