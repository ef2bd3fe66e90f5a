// The loads of the financial highlights and ratios: the three statement charts one after the other,
// the two ratio rows together, each for the stock in lower case on behalf of the signed-in user.
import { signedInUserName as loginName } from "../../context/stores/stock_position_store";
import { postBalanceSheet, postCashFlow, postIncomeStatement, postStockStatisticByOps } from "../../libraries/commands.generated";
import { keyRatioRows, statementTable, valuationRows, type RatioRow, type StatementChart, type StatementTable, type StatisticRow } from "./financial_rules";

export interface Highlights {
  balance: StatementTable;
  income: StatementTable;
  cashFlow: StatementTable;
}

export async function loadHighlights(stockCode: string): Promise<Highlights> {
  const stock = stockCode.toLowerCase();
  const user = loginName();
  try {
    const balance = await postBalanceSheet<StatementChart>("x", user, stock, "ybalsheet");
    const income = await postIncomeStatement<StatementChart>("x", user, stock, "yincstmt");
    const cashFlow = await postCashFlow<StatementChart>("x", user, stock, "ycashflow");
    return { balance: statementTable(balance, false), income: statementTable(income, true), cashFlow: statementTable(cashFlow, true) };
  } catch (e) {
    console.error("Failed fetch balance sheet", e);
    throw e;
  }
}

export interface Ratios {
  /** the year of the figures: the first four characters of lastupdate */
  year: string;
  valuation: RatioRow[];
  keyRatio: RatioRow[];
}

interface StatisticAnswer {
  lastupdate: string;
  data: StatisticRow[];
}

export async function loadRatios(stockCode: string): Promise<Ratios> {
  const stock = stockCode.toLowerCase();
  const user = loginName();
  try {
    const [valuation, profitability] = await Promise.all([
      postStockStatisticByOps<StatisticAnswer>("x", user, stock, "valuation"),
      postStockStatisticByOps<StatisticAnswer>("x", user, stock, "profitability"),
    ]);
    return {
      year: (valuation.lastupdate ?? "").slice(0, 4),
      valuation: valuationRows(valuation.data?.[0]),
      keyRatio: keyRatioRows(profitability.data?.[0]),
    };
  } catch (e) {
    console.error("Failed fetch financial ratio", e);
    throw e;
  }
}
