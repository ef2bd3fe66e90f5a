// The error value of a failed request command: {message, status, body} with the server's answer as
// the body text, or a plain text for other failures.
export interface RequestError {
  message?: string;
  status?: number | string;
  body?: string;
}

/** The `message` of the error's JSON body; undefined when the body carries none. */
export function bodyMessage(e: unknown): string | undefined {
  const body = (e as RequestError | null)?.body as unknown;
  let parsed: unknown = body;
  if (typeof body === "string") {
    try {
      parsed = JSON.parse(body);
    } catch {
      return undefined;
    }
  }
  const message = (parsed as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : undefined;
}

export function ownMessage(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  const m = (e as RequestError | null)?.message;
  return typeof m === "string" ? m : String(e);
}

/** The status as the text the command sends ("401"); "" without one. */
export const errorStatus = (e: unknown) => String((e as RequestError | null)?.status ?? "");

export const isSessionExpiredError = (e: unknown) => errorStatus(e) === "401";
