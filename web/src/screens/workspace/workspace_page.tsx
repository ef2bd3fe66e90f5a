// "/workspace": start a new workspace, blank or from a default or saved template.
import { useEffect, useState } from "react";

import { useConfirm } from "../../components/common/confirm";
import { LoadingSpinner } from "../../components/common/loading";
import { useWorkspaceActions } from "../../components/workspace/use_workspace_actions";
import "../../components/workspace/workspace.css";
import { useWorkspaceStore } from "../../context/workspace/workspace";
import { type WorkspaceActions } from "../../context/workspace/workspace_actions";
import { sanitizeName } from "../../context/workspace/workspace_names";
import type { Template } from "../../context/workspace/workspace_store";

function Tile({ title, image, onOpen, children }: { title: string; image?: string; onOpen(): void; children?: React.ReactNode }) {
  return (
    <div className="kp-ws-tile" data-testid="workspace-tile">
      <button type="button" className="kp-ws-tile" style={{ width: "100%", padding: 0 }} onClick={onOpen}>
        {image ? <img className="kp-ws-tile-image" src={image} alt="" /> : <span className="kp-ws-tile-image" />}
        <span>{title}</span>
      </button>
      {children}
    </div>
  );
}

type Dialog = { kind: "rename" | "duplicate"; template: Template } | null;

function TemplateDialog({ dialog, actions, onDone }: { dialog: NonNullable<Dialog>; actions: WorkspaceActions; onDone(): void }) {
  const [name, setName] = useState("");
  const rename = dialog.kind === "rename";
  const submit = async () => {
    const done = rename ? await actions.renameTemplate(dialog.template, name) : await actions.duplicateTemplate(dialog.template, name);
    if (done) onDone();
  };
  return (
    <div className="kp-ws-popup" role="dialog" aria-label={rename ? "Rename Workspace" : "Duplicate Workspace"} style={{ position: "fixed", top: "30%", left: "40%" }}>
      <div className="kp-ws-popup-head">{rename ? "Rename Workspace" : "Duplicate Workspace"}</div>
      <div>
        {rename ? "Old Workspace Name: " : "Workspace Name: "}
        {dialog.template.workspaceName}
      </div>
      <input placeholder="New Workspace Name" value={name} onChange={(e) => setName(sanitizeName(e.target.value))} />
      <div className="kp-ws-popup-actions">
        <button type="button" style={{ color: "#f47d20" }} onClick={() => void submit()}>
          Submit
        </button>
        <button type="button" onClick={onDone}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function SavedTile({ template, actions, onDialog }: { template: Template; actions: WorkspaceActions; onDialog(d: Dialog): void }) {
  const confirm = useConfirm();
  const [menu, setMenu] = useState(false);
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setMenu(false);
    const yes = await confirm({
      title: "Delete Workspace",
      message: "Are you sure to delete this template?",
      confirmText: "Yes",
      cancelText: "No",
      confirmColor: "#E0342B",
      width: 250,
    });
    if (!yes) return;
    setBusy(true);
    try {
      await actions.deleteTemplate(template.id);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Tile title={template.workspaceName} image={template.thumbnail} onOpen={() => actions.openFromTemplate(template, true)}>
      {busy ? (
        <LoadingSpinner size={12} />
      ) : (
        <button type="button" aria-label="Template menu" onClick={() => setMenu(!menu)}>
          &#x2699;
        </button>
      )}
      {menu && (
        <div className="kp-menu-list" role="menu" style={{ position: "relative" }}>
          <button type="button" role="menuitem" className="kp-menu-item" onClick={() => (setMenu(false), onDialog({ kind: "duplicate", template }))}>
            Duplicate
          </button>
          <button type="button" role="menuitem" className="kp-menu-item" onClick={() => (setMenu(false), onDialog({ kind: "rename", template }))}>
            Rename
          </button>
          <button type="button" role="menuitem" className="kp-menu-item" onClick={() => void remove()}>
            Delete
          </button>
        </div>
      )}
    </Tile>
  );
}

export function WorkspacePage() {
  const actions = useWorkspaceActions();
  const defaults = useWorkspaceStore((s) => s.defaultTemplateWorkspaceData);
  const own = useWorkspaceStore((s) => s.templateWorkspaceData);
  const [dialog, setDialog] = useState<Dialog>(null);

  useEffect(() => {
    useWorkspaceStore.getState().fetchTemplates(false).catch((e: unknown) => console.error("fetch templates", e));
  }, []);

  return (
    <section className="kp-ws-page" data-screen="WorkspacePage">
      <div className="kp-ws-column">
        <h2>Blank</h2>
        <div className="kp-ws-tiles">
          <Tile title="New Workspace" onOpen={() => actions.openFromTemplate(null, false)} />
        </div>
        <h2>Default Template</h2>
        <div className="kp-ws-tiles">
          {defaults.map((t) => (
            <Tile key={t.id} title={t.workspaceName} image={t.thumbnail} onOpen={() => actions.openFromTemplate(t, false)} />
          ))}
        </div>
        <h2>Saved Template</h2>
        <div className="kp-ws-tiles">
          {own.map((t) => (
            <SavedTile key={t.id} template={t} actions={actions} onDialog={setDialog} />
          ))}
        </div>
      </div>
      {dialog && <TemplateDialog dialog={dialog} actions={actions} onDone={() => setDialog(null)} />}
    </section>
  );
}
