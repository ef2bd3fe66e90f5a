import { defineConfig } from "vitest/config";

export default defineConfig({
  // The native shell embeds dist/ and hashes its scripts; one stylesheet keeps the document's links fixed.
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    rollupOptions: {
      // The libraries' "use client" marks are for server rendering, which this page does not do.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: "node",
    setupFiles: ["src/test_support/catalogue_setup.ts"],
  },
});
