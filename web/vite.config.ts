import { defineConfig } from "vitest/config";

export default defineConfig({
  // The native shell embeds dist/ and hashes its scripts; one stylesheet keeps the document's links fixed.
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: "node",
  },
});
