// The error value of a failed request command: {message, status, body} with the server's answer as
// the body text, or a plain text for other failures.
export interface RequestError {
  message?: string;
  status?: number | string;
  body?: string;
}

/**
 * The server's own reason in a rejected call's JSON body: its `data.rejectReason` (the order
 * services'), else its `message`, else a text `msg` (the fund services'); undefined when the body
 * carries none of them.
 */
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
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  const answer = parsed as { message?: unknown; msg?: unknown; data?: { rejectReason?: unknown } | null } | null;
  return text(answer?.data?.rejectReason) ?? text(answer?.message) ?? text(answer?.msg);
}

/** What to tell the user of a rejected call: the server's reason, else the error's own text. */
export const rejectionText = (e: unknown): string => bodyMessage(e) ?? ownMessage(e);

export function ownMessage(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  const m = (e as RequestError | null)?.message;
  return typeof m === "string" ? m : String(e);
}

/** The status as the text the command sends ("401"); "" without one. */
export const errorStatus = (e: unknown) => String((e as RequestError | null)?.status ?? "");

export const isSessionExpiredError = (e: unknown) => errorStatus(e) === "401";
