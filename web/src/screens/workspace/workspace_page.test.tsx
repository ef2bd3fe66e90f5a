// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";

import { ConfirmProvider } from "../../components/common/confirm";
import { useLoginStore } from "../../context/auth/auth_stores";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { createFakeCore, type FakeCore } from "../../libraries/core_fake";
import { WorkspacePage } from "./workspace_page";

let core: FakeCore;
let undo: () => void;

const tpl = (id: string, name: string) => ({
  id,
  workspaceName: name,
  description: "",
  defaultWorkspace: false,
  layoutData: JSON.stringify([{ id: "stk-index", label: "Index", window_id: "main", position_x: 5, position_y: 6, width: 364, height: 470, z_index: 61 }]),
  thumbnail: "data:image/png;base64,AAAA",
});

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function renderPage() {
  render(
    <ConfirmProvider>
      <MemoryRouter initialEntries={["/workspace"]}>
        <Routes>
          <Route path="/workspace" element={<WorkspacePage />} />
          <Route path="/stock" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </ConfirmProvider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  core = createFakeCore();
  undo = core.install();
  useLoginStore.setState({ username: "budi", userid: "budi" });
  useWorkspaceStore.setState({ workspaceData: [], templateWorkspaceData: [], defaultTemplateWorkspaceData: [] });
  core.handle("get_workspace", () => [tpl("own-1", "Scalping")]);
  core.handle("get_workspace_template", () => [tpl("def-1", "Starter")]);
});
afterEach(() => {
  cleanup();
  undo();
});

describe("workspace page", () => {
  it("opens a saved template as a linked workspace and goes to the stock screen", async () => {
    renderPage();
    fireEvent.click(await screen.findByText("Scalping"));
    expect(screen.getByTestId("where").textContent).toBe("/stock");
    const [w] = useWorkspaceStore.getState().workspaceData;
    expect(w).toMatchObject({ workspace_name: "Scalping", template_id: "own-1", active: true, user_id: "budi" });
    expect(w.widget_layout[0]).toMatchObject({ id: "stk-index", position_x: 5 });
  });

  it("a default template and the blank tile make unlinked workspaces", async () => {
    renderPage();
    fireEvent.click(await screen.findByText("Starter"));
    cleanup();
    renderPage();
    fireEvent.click(await screen.findByText("New Workspace"));
    expect(useWorkspaceStore.getState().workspaceData.map((w) => [w.workspace_name, w.template_id, w.widget_layout.length])).toEqual([
      ["Starter", undefined, 1],
      ["New Workspace", undefined, 0],
    ]);
  });

  it("deletes a saved template after asking, and its workspaces lose the link", async () => {
    core.handle("delete_workspace", () => null);
    renderPage();
    fireEvent.click(await screen.findByText("Scalping"));
    cleanup();
    renderPage();
    fireEvent.click(await screen.findByLabelText("Template menu"));
    fireEvent.click(screen.getByText("Delete"));
    expect(await screen.findByText("Are you sure to delete this template?")).toBeTruthy();
    fireEvent.click(screen.getByText("Yes"));
    await waitFor(() => expect(useWorkspaceStore.getState().templateWorkspaceData).toEqual([]));
    expect(core.calls.find((c) => c.cmd === "delete_workspace")!.args).toEqual({ id: "own-1" });
    expect(useWorkspaceStore.getState().workspaceData[0].template_id).toBeUndefined();
  });
});
