// The strip of workspace tabs across the top of the window.
import { useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";

import { startWindowDrag } from "../common/title_bar";
import { LoadingSpinner } from "../common/loading";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { MAX_WORKSPACES, type Workspace } from "../../context/workspace/workspace_store";
import { loadingEvent, type WorkspaceActions } from "../../context/workspace/workspace_actions";
import { sanitizeName } from "../../context/workspace/workspace_names";
import { useCoreEventLatest } from "../widget/canvas_context";
import { useWorkspaceActions } from "./use_workspace_actions";
import "./workspace.css";

export function WorkspaceTabContainer({ actions: given }: { actions?: WorkspaceActions }) {
  const own = useWorkspaceActions();
  const actions = given ?? own;
  const { pathname } = useLocation();
  // Re-read on every change of the list; the user's tabs are a filter of it.
  useWorkspaceStore((s) => s.workspaceData);
  const tabs = useWorkspaceStore.getState().workspaces();
  const selected = tabs.find((w) => w.active)?.id ?? "";
  const [asking, setAsking] = useState<string>("");
  const onMutual = pathname === "/mutual";

  // The stock screen without any tab starts a new one by itself.
  useEffect(() => {
    if (pathname === "/stock" && tabs.length === 0) void actions.newTab();
  }, [pathname, tabs.length, actions]);

  return (
    <div
      className="kp-ws-strip"
      data-testid="workspace-tabs"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) startWindowDrag(e);
      }}
    >
      {!onMutual &&
        tabs.map((w, i) => {
          const next = tabs[i + 1];
          return (
            <div key={w.id} className="kp-ws-slot">
              <CustomTab workspace={w} selected={w.id === selected} actions={actions} onAsk={() => setAsking(w.id)} />
              {asking === w.id && <SavePopup workspace={w} actions={actions} onClose={() => setAsking("")} />}
              {next && w.id !== selected && next.id !== selected && <span className="kp-ws-separator" />}
            </div>
          );
        })}
      {!onMutual && tabs.length < MAX_WORKSPACES && (
        <button type="button" className="kp-ws-add" aria-label="New workspace" onClick={() => void actions.newTab()}>
          +
        </button>
      )}
    </div>
  );
}

interface TabProps {
  workspace: Workspace;
  selected: boolean;
  actions: WorkspaceActions;
  onAsk(): void;
}

export function CustomTab({ workspace, selected, actions, onAsk }: TabProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(workspace.workspace_name);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const linked = !!workspace.template_id;

  useCoreEventLatest<boolean>(loadingEvent(workspace.id), (on) => setBusy(!!on));

  useEffect(() => {
    if (editing) input.current?.select();
  }, [editing]);

  const commit = async () => {
    if (!editing) return;
    setEditing(false);
    await actions.renameTab(workspace.id, draft);
  };

  const run = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      className="kp-ws-tab"
      role="tab"
      aria-selected={selected}
      data-testid={`workspace-tab-${workspace.id}`}
      onClick={() => void actions.selectTab(workspace.id)}
    >
      {editing ? (
        <input
          ref={input}
          className="kp-ws-name-input"
          aria-label="Workspace name"
          value={draft}
          onChange={(e) => setDraft(sanitizeName(e.target.value))}
          onClick={(e) => e.stopPropagation()}
          onBlur={() => void commit()}
          onKeyDown={(e) => {
            if (e.key === "Enter") void commit();
            if (e.key === "Escape") {
              setDraft(workspace.workspace_name);
              setEditing(false);
            }
          }}
        />
      ) : (
        <span
          className="kp-ws-name"
          onDoubleClick={(e) => {
            if (!linked) return;
            e.stopPropagation();
            setDraft(workspace.workspace_name);
            setEditing(true);
          }}
        >
          {workspace.workspace_name}
        </span>
      )}
      {busy ? (
        <LoadingSpinner size={12} />
      ) : (
        <>
          {selected && linked && !editing && (
            <button
              type="button"
              aria-label="Save workspace"
              onClick={(e) => {
                e.stopPropagation();
                void run(() => actions.saveTab(workspace.id));
              }}
            >
              &#x1F4BE;
            </button>
          )}
          <button
            type="button"
            aria-label="Close workspace"
            onClick={(e) => {
              e.stopPropagation();
              void run(async () => {
                if ((await actions.closeTab(workspace.id)) === "ask") onAsk();
              });
            }}
          >
            &#x2715;
          </button>
        </>
      )}
    </div>
  );
}

export function SavePopup({ workspace, actions, onClose }: { workspace: Workspace; actions: WorkspaceActions; onClose(): void }) {
  const [name, setName] = useState(workspace.workspace_name);
  return (
    <div className="kp-ws-popup" role="dialog" aria-label="Save Template" onClick={(e) => e.stopPropagation()}>
      <div className="kp-ws-popup-head">
        <span>Save Template</span>
        <button type="button" aria-label="Close" onClick={onClose}>
          &#x2715;
        </button>
      </div>
      <input
        placeholder="Workspace template name"
        value={name}
        onChange={(e) => setName(sanitizeName(e.target.value))}
      />
      <div className="kp-ws-popup-actions">
        <button
          type="button"
          onClick={() => {
            onClose();
            actions.discardTab(workspace.id);
          }}
        >
          Don't Save
        </button>
        <button type="button" onClick={() => void actions.saveAndCloseTab(workspace.id, name, onClose)}>
          Save
        </button>
      </div>
    </div>
  );
}
