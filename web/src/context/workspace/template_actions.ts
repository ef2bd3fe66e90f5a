// What the workspace page does with the saved templates: open one as a workspace, rename,
// duplicate and delete it.
import type { WidgetRecord } from "./widget_record";
import { layoutFromText } from "./layout_text";
import type { TabDeps } from "./tab_deps";
import { NEW_WORKSPACE_NAME, TEXT, nameProblem, saveAnswerId } from "./workspace_names";
import { saveErrorMessage, type Template, type WorkspaceRequest } from "./workspace_store";

export function templateActions(deps: TabDeps) {
  const ws = () => deps.ws.getState();

  /** A tile of the workspace page: a workspace from a template (or blank), then the stock screen. */
  function openFromTemplate(template: Template | null, linked: boolean): string {
    const layout: WidgetRecord[] = template ? layoutFromText(template.layoutData, `the template "${template.workspaceName}"`) : [];
    const already = linked && template ? ws().workspaceData.some((w) => w.template_id === template.id) : false;
    const id = ws().addWorkspace(
      layout,
      template ? template.workspaceName : NEW_WORKSPACE_NAME,
      linked && template && !already ? template.id : undefined,
    );
    deps.navigate("/stock");
    return id;
  }

  async function deleteTemplate(templateId: string): Promise<void> {
    try {
      await deps.calls.deleteWorkspace(templateId);
    } catch {
      return deps.toast.error(TEXT.templateDeleteFailed);
    }
    ws().setTemplates(ws().templateWorkspaceData.filter((t) => t.id !== templateId));
    ws().unlinkTemplate(templateId);
    deps.toast.success(TEXT.templateDeleted);
  }

  /** A saved tile's layout and picture under another name, as an active non-default template. */
  const templateCopy = (template: Template, workspaceName: string): WorkspaceRequest => ({
    active: true,
    defaultWorkspace: false,
    description: "",
    layoutData: template.layoutData,
    thumbnail: template.thumbnail ?? "",
    thumbnailDir: template.thumbnailDir ?? "",
    workspaceName,
  });

  /** Rename and duplicate of a saved tile; false when the name is refused. */
  async function renameTemplate(template: Template, typed: string): Promise<boolean> {
    const problem = nameProblem(typed);
    if (problem) return (deps.toast.error(problem), false);
    const name = typed.trim();
    const request: WorkspaceRequest = { ...templateCopy(template, name), id: template.id };
    try {
      await deps.calls.saveWorkspace(request);
    } catch {
      deps.toast.error(TEXT.templateRenameFailed);
      return true;
    }
    ws().setTemplates(ws().templateWorkspaceData.map((t) => (t.id === template.id ? { ...t, workspaceName: name } : t)));
    ws().renameLinked(template.id, name);
    deps.toast.success(TEXT.templateRenamed);
    return true;
  }

  async function duplicateTemplate(template: Template, typed: string): Promise<boolean> {
    const problem = nameProblem(typed);
    if (problem) return (deps.toast.error(problem), false);
    const request = templateCopy(template, typed.trim());
    try {
      const answer = await deps.calls.saveWorkspace(request);
      ws().setTemplates([...ws().templateWorkspaceData, { ...request, id: saveAnswerId(answer), saved: true }]);
      deps.toast.success(TEXT.templateDuplicated);
    } catch (e) {
      deps.toast.error(saveErrorMessage(e, TEXT.templateDuplicateFailed));
    }
    return true;
  }

  return { openFromTemplate, deleteTemplate, renameTemplate, duplicateTemplate };
}
