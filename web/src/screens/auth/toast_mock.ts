// A stand-in for sonner's toast in screen tests: every call recorded as [kind, text, options].
export type ToastCall = [string, unknown, unknown];

export function toastRecorder(calls: ToastCall[]) {
  let next = 1;
  const record = (kind: string) => (text: unknown, options?: unknown) => {
    calls.push([kind, text, options]);
    return (options as { id?: unknown } | undefined)?.id ?? next++;
  };
  const toast = Object.assign(record("message"), {
    error: record("error"),
    info: record("info"),
    warning: record("warning"),
    success: record("success"),
    loading: record("loading"),
    dismiss: (id?: unknown) => calls.push(["dismiss", id, undefined]),
  });
  return { toast, Toaster: () => null };
}
