// The import rule of feature modules: a feature (src/features/<name>/) imports shared code and its
// own files, never another feature's; the app reaches features only through their registry
// (src/features/registry.ts) and each feature's entry (src/features/<name>/index.ts), and the
// shared folders not at all (the zones in eslint.config.js). Tests may reach into a feature.
import { dirname, relative, resolve, sep } from "node:path";

const FEATURES = resolve(import.meta.dirname, "..", "src", "features");

/** The feature a file belongs to, "" for the registry, or null for shared code. */
function featureOf(file) {
  const rel = relative(FEATURES, file);
  if (rel.startsWith("..") || rel === "" || resolve(FEATURES, rel) !== file) return null;
  const [first, ...rest] = rel.split(sep);
  return rest.length ? first : "";
}

const isTest = (file) => /\.test\.[cm]?[jt]sx?$/.test(file);

/** The problem with importing `target` (an absolute path, extension left out) from `file`, or null. */
export function boundaryProblem(file, target) {
  const from = featureOf(file);
  const to = featureOf(target);
  if (to === null || to === "" || to === from) return null;
  const rel = relative(resolve(FEATURES, to), target);
  const entry = rel === "index" || rel === "index.ts" || rel === "index.tsx";
  if (from !== null && from !== "") return `feature "${from}" imports feature "${to}"; move what both need to shared code`;
  if (entry || isTest(file)) return null;
  return `shared code imports the internals of feature "${to}"; go through its index or the registry`;
}

export const featureBoundaries = {
  meta: { type: "problem", schema: [], docs: { description: "features import shared code, never another feature's internals" } },
  create(context) {
    const check = (node) => {
      const source = node.source?.value;
      if (typeof source !== "string" || !source.startsWith(".")) return;
      const problem = boundaryProblem(context.filename, resolve(dirname(context.filename), source));
      if (problem) context.report({ node: node.source, message: problem });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};
