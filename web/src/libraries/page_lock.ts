// A lock that every window of the page sees at once: the Web Locks API, which the engine grants
// to one holder among all windows of the origin, so two windows cannot both take it in the same
// moment the way they could through a broadcast message. Where the engine has none, the window's
// own guard is all there is.

/**
 * Runs `work` holding the lock `name` of all windows, unless another holds it: then resolves
 * `refused` at once without running it.
 */
export async function withPageLock<T, R>(name: string, work: () => Promise<T>, refused: R): Promise<T | R> {
  const locks = typeof navigator === "undefined" ? undefined : navigator.locks;
  if (!locks) return work();
  return locks.request(name, { ifAvailable: true }, (lock) => (lock ? work() : refused));
}
