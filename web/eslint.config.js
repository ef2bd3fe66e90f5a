// The page's lint: the rules of hooks, the import rule of feature modules, the layers (shared code
// never imports a feature, libraries nothing of the page's state, components or app, a feature no
// screen; the app composes them) and no import cycle. The type check (tsc) covers
// the rest; a suppression that hides nothing is an error too.
import importX, { createNodeResolver } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

import { featureBoundaries } from "./eslint/feature_boundaries.js";

const SHARED = ["components", "context", "libraries", "screens"];

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "src/libraries/commands.generated.ts"] },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    plugins: {
      "react-hooks": reactHooks,
      "import-x": importX,
      kovraplus: { rules: { "feature-boundaries": featureBoundaries } },
    },
    settings: {
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".mjs"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "kovraplus/feature-boundaries": "error",
      "import-x/no-cycle": ["error", { maxDepth: Infinity }],
    },
  },
  {
    // Tests of shared code may open a feature's kinds through the installed catalogue.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        {
          zones: [
            ...SHARED.map((folder) => ({
              target: `./src/${folder}`,
              from: "./src/features",
              message: "shared code never imports a feature: declare it on the feature's kinds, composed in src/app",
            })),
            ...["context", "components", "app"].map((folder) => ({
              target: "./src/libraries",
              from: `./src/${folder}`,
              message: "libraries stand below the page's state and components: move what both need into libraries, or the module up",
            })),
            {
              target: "./src/features",
              from: "./src/screens",
              message: "a feature never imports a screen: move what both need to shared components",
            },
          ],
        },
      ],
    },
  },
);
