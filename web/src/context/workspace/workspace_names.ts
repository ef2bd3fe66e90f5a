// The names a workspace or template may take, and the texts of the workspace actions.
export const TEXT = {
  blank: "Template name cannot be blank!",
  tooLong: "Template name max 50 characters!",
  exists: "Workspace name already exists!",
  renameFailed: "Failed to rename workspace",
  saveFailed: "Failed to save workspace",
  templateSaveFailed: "Failed save workspace template",
  saved: "Workspace saved",
  templateDeleted: "Succesfully delete workspace template!",
  templateDeleteFailed: "Failed delete workspace template",
  templateRenamed: "Succesfully rename workspace template!",
  templateRenameFailed: "Failed rename workspace template",
  templateDuplicated: "Succesfully duplicate workspace template!",
  templateDuplicateFailed: "Failed duplicate workspace template",
} as const;

export const MAX_NAME_LENGTH = 50;
export const DEFAULT_WORKSPACE_NAME = "Default Workspace";
export const NEW_WORKSPACE_NAME = "New Workspace";

/** The name as typed, without characters other than letters, digits and white space. */
export const sanitizeName = (typed: string) => typed.replace(/[^\p{L}\p{N}\s]/gu, "");

const countLettersDigits = (name: string) => (name.match(/[\p{L}\p{N}]/gu) ?? []).length;

/** The toast for a name that cannot be taken, or null; only letters and digits count to the 50. */
export function nameProblem(name: string): string | null {
  const n = countLettersDigits(name.trim());
  if (n === 0) return TEXT.blank;
  if (n > MAX_NAME_LENGTH) return TEXT.tooLong;
  return null;
}

/** The id of a saved workspace in the answer of "save_workspace". */
export const saveAnswerId = (answer: unknown) => String((answer as { id?: unknown } | null)?.id ?? "");
