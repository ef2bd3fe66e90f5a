// The error values of the account-security commands: {message, status, body} with the server's
// JSON answer as the body text, or a plain text.
export interface RequestError {
  message?: string;
  status?: number | string;
  body?: string;
}

/** The `message` of the error's JSON body; undefined when there is no readable body. */
export function bodyMessage(e: unknown): string | undefined {
  const body = (e as RequestError | null)?.body;
  if (typeof body !== "string" || body === "") return undefined;
  try {
    const parsed = JSON.parse(body) as { message?: unknown };
    return typeof parsed?.message === "string" ? parsed.message : undefined;
  } catch {
    return undefined;
  }
}

export function ownMessage(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  const m = (e as RequestError | null)?.message;
  return typeof m === "string" ? m : String(e);
}

export const isSessionExpiredError = (e: unknown) => String((e as RequestError | null)?.status) === "401";
