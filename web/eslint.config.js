// The page's lint: the rules of hooks and the import rule of feature modules. The type check
// (tsc) covers the rest; a suppression that hides nothing is an error too.
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

import { featureBoundaries } from "./eslint/feature_boundaries.js";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "src/libraries/commands.generated.ts"] },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    plugins: {
      "react-hooks": reactHooks,
      kovraplus: { rules: { "feature-boundaries": featureBoundaries } },
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "kovraplus/feature-boundaries": "error",
    },
  },
);
