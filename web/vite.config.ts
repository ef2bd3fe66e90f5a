import { defineConfig } from "vitest/config";

// A test's time limit stretches with KOVRAPLUS_TEST_TIME_SCALE, as every wait of the tests does.
const timeScale = Number(process.env.KOVRAPLUS_TEST_TIME_SCALE || 1);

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
    // Above the waits' own bound (test_support/wait.ts), so a wait that fails says what it waited for.
    testTimeout: 20000 * (timeScale > 0 ? timeScale : 1),
    setupFiles: ["src/test_support/catalogue_setup.ts", "src/test_support/wait_setup.ts", "src/test_support/cleanup_setup.ts"],
  },
});
