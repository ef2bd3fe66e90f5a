// Names that the analytics events carry: order value buckets and sign-in failure reasons.

/** `value` in rupiah: price x lots x 100. */
export function resolveOrderValueBucket(value: number): string {
  if (value < 500_000) return "<500K";
  if (value < 3_000_000) return "500K-3M";
  if (value < 15_000_000) return "3M-15M";
  if (value < 50_000_000) return "15M-50M";
  if (value <= 150_000_000) return "50M-150M";
  return ">150M";
}

export function resolveLoginFailureReason(
  status: number | string | undefined,
  message: string | undefined,
  fallback = "Server_Error",
): string {
  if (message) {
    const lower = message.toLowerCase();
    if (message === "Force update") return "Force_Update";
    if (lower.includes("maintenance")) return "Maintenance";
    if (lower.includes("atur ulang password")) return "Password_Expired";
    if (lower.includes("error making request")) return "Network_Error";
  }
  switch (Number(status)) {
    case 400:
    case 401:
      return "Wrong_Password";
    case 429:
      return "Account_Locked";
    case 500:
    case 422:
    case -1:
      return "Server_Error";
    default:
      return fallback;
  }
}

export function resolveThrownLoginFailureReason(thrown: unknown): string {
  if (thrown instanceof Error) return resolveLoginFailureReason(undefined, thrown.message);
  if (typeof thrown === "string") return resolveLoginFailureReason(undefined, thrown);
  return "Server_Error";
}
