// What the account flows share: the RDN history's withdrawals and the monthly statement saved to
// Downloads.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";

import { choose, pick } from "./support.mjs";

/** Opens the RDN History and waits for today's withdrawal of `amount` (as the page writes it) there. */
export async function withdrawalInHistory(page, amount) {
  await choose(page, "Account", "RDN History");
  const history = page.locator('[data-testid="rdn-history"]');
  await history.getByRole("tab", { name: "Tarik Dana" }).click();
  const row = history.locator("tr[data-row-index]").filter({ hasText: "Tarik Dana" }).first();
  await row.waitFor();
  assert.match(await row.textContent(), new RegExp(`-${amount.replace(/\./g, "\\.")}`));
}

/**
 * Downloads this month's statement of `account` from the Account Statement widget (the PIN already
 * entered) into the user's Downloads folder; answers the file's path, which exists.
 */
export async function downloadMonthlyStatement(page, account) {
  await choose(page, "Account", "Account Statement");
  const statement = page.locator('[data-testid="account-statement"]');
  await statement.getByText("Monthly Statement", { exact: true }).click();
  const { month, year } = await page.evaluate(statementMonth);
  await pick(statement.getByLabel("Month"), { value: month });
  await pick(statement.getByLabel("Year"), { value: year });
  await statement.getByRole("button", { name: "Download" }).click();
  await page.getByText(STATEMENT_SAVED).waitFor();
  await page.getByRole("button", { name: "Ok", exact: true }).click();
  return savedStatement(account, { month, year });
}

// What the page says once the statement is saved.
export const STATEMENT_SAVED = "Download Success! please check download folder";

/** In the page: this month at the exchange (UTC+7), as the statement's Month (0-11) and Year choices. */
export const statementMonth = () => {
  const there = new Date(Date.now() + 7 * 3_600_000);
  return { month: String(there.getUTCMonth()), year: String(there.getUTCFullYear()) };
};

/** The statement of `account` for `month` of `year` in the user's Downloads folder; its path, which exists. */
export function savedStatement(account, { month, year }) {
  const file = join(process.env.HOME, "Downloads", `${year}${String(Number(month) + 1).padStart(2, "0")}-statement-${account}.pdf`);
  assert.ok(existsSync(file), `${file} was saved`);
  return file;
}
