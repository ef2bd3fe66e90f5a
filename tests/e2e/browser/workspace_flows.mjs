// What the saved-workspace flows share: the workspace chooser after the sign-in, its tiles, a
// workspace saved on the server as a template when its tab closes, the stored place and size of
// each frame, and the sign-out.
import { openSignIn, scaled, signIn } from "./support.mjs";

export const tile = (page, section, name) =>
  page.locator(`[data-screen="WorkspacePage"] h2:text-is("${section}") + .kp-ws-tiles [data-testid="workspace-tile"]`, { hasText: name });

/**
 * Signs in as demo and goes to the workspace chooser: a user without workspaces gets it at once; the
 * program's own window, signed in by the same core, may have made its default workspace meanwhile,
 * which every page then shares: the strip's "+" leads there too.
 */
export async function signInToChooser(page) {
  await openSignIn(page);
  await signIn(page, "demo", "demo123");
  await toChooser(page);
}

export async function toChooser(page) {
  const chooser = page.locator('[data-screen="WorkspacePage"]');
  await chooser.or(page.locator('[data-screen="StockScreen"]')).first().waitFor();
  if (!(await chooser.isVisible())) await page.getByLabel("New workspace").click();
  await chooser.waitFor();
}

/** Opens the chooser's tile `name` of `section` as a workspace of its own. */
export async function openTile(page, section, name) {
  const chosen = tile(page, section, name);
  await chosen.waitFor();
  await chosen.locator("button").first().click();
  await page.waitForSelector('[data-screen="StockScreen"]');
}

/**
 * Closes the workspace tab `tabName`, which asks for a name and saves the workspace on the server as
 * the template `name`. Tab actions pause for a while after a workspace becomes active: the close is
 * pressed again until the question comes, a bounded number of times.
 */
export async function saveAsTemplate(page, tabName, name) {
  const popup = page.getByRole("dialog", { name: "Save Template" });
  const tab = page.getByRole("tab", { name: tabName });
  for (let i = 0; i < 20 && !(await popup.isVisible()); i++) {
    await tab.getByLabel("Close workspace").click();
    await popup.waitFor({ timeout: scaled(1000) }).catch(() => undefined);
  }
  await popup.locator('input[placeholder="Workspace template name"]').fill(name);
  await popup.getByRole("button", { name: "Save", exact: true }).click();
  await tab.waitFor({ state: "detached" });
}

export async function signOut(page) {
  await page.locator('[data-testid="layout-header"] [data-testid="account-selector"]').click();
  await page.locator(".kp-logout").click();
  await page.waitForSelector('[data-screen="LoginScreen"]');
}

/** The stored widgets of a stock canvas: id, place and size, by id. */
export async function layoutOf(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('[data-screen="StockScreen"] [data-testid^="widget-stk-"]')]
      .map((el) => ({
        id: el.getAttribute("data-testid").slice("widget-".length),
        box: [el.style.left, el.style.top, el.style.width, el.style.height],
      }))
      .sort((a, b) => a.id.localeCompare(b.id)),
  );
}
