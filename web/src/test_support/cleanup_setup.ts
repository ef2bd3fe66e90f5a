// Each case's tree is unmounted after it, so no case sees another's widgets and no timer of a tree
// outlives the file's document. (Testing Library does this itself only when the runner's globals are on.)
import { afterEach } from "vitest";

afterEach(async () => {
  if (typeof document === "undefined") return;
  const { cleanup } = await import("@testing-library/react");
  cleanup();
});
