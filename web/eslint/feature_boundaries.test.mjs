import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

import { boundaryProblem } from "./feature_boundaries.js";

const src = resolve(import.meta.dirname, "..", "src");
const at = (p) => resolve(src, p);

describe("the import rule of feature modules", () => {
  it.each([
    ["features/quotes/index.ts", "features/quotes/matrix", null],
    ["features/quotes/index.ts", "components/widget/widget_kind", null],
    ["features/quotes/matrix_menu.tsx", "features/orders/index", /feature "quotes" imports feature "orders"/],
    ["features/quotes/deep/x.ts", "features/profile/profile_widget", /feature "quotes" imports feature "profile"/],
    ["components/widget/catalogue.ts", "features/registry", null],
    ["components/widget/menus.tsx", "features/quotes/index", null],
    ["components/widget/menus.tsx", "features/quotes/matrix", /internals of feature "quotes"/],
    ["components/widget/widget_opener.test.ts", "features/quotes/stock_detail_accordion_store", null],
    ["features/registry.ts", "features/orders/index", null],
  ])("%s importing %s: %s", (file, target, problem) => {
    const found = boundaryProblem(at(file), at(target));
    if (problem === null) expect(found).toBeNull();
    else expect(found).toMatch(problem);
  });
});
