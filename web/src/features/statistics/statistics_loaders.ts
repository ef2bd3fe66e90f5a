// The loads of the stock data the research views show, each for one stock.
import { signedInUserName as loginName } from "../../context/stores/stock_position_store";
import { companyDetail, getKeyStatistics, getSeasonality, newsEngine, postStockAllStatistic } from "../../libraries/commands.generated";
import type { CompanyDetail, KeyStatistics, SeasonalityAnswer, StatisticTable } from "./statistics_records";

const logged = <T,>(what: string, call: Promise<T>): Promise<T> =>
  call.catch((e: unknown) => {
    console.error(what, e);
    throw e;
  });

export const fetchKeyStatistics = (stockCode: string) =>
  logged("Failed to fetch key statistics data:", getKeyStatistics<KeyStatistics>(stockCode));

export const fetchProfile = (stockCode: string) => logged("Failed to fetch profile data:", companyDetail<CompanyDetail>(stockCode));

export const fetchStockAllStatistic = (stockCode: string) =>
  logged("Failed to fetch stock all statistic:", postStockAllStatistic<StatisticTable>("x", loginName(), stockCode));

/** The outstanding shares and market capitalisation of the news engine; zeros when it fails. */
export async function fetchNewsEngine(stockCode: string): Promise<{ outshared: number; marketcap: number }> {
  try {
    const answer = await newsEngine<{ outshared?: unknown; marketcap?: unknown }>("4", stockCode);
    return {
      outshared: typeof answer?.outshared === "number" ? answer.outshared : 0,
      marketcap: typeof answer?.marketcap === "number" ? answer.marketcap : 0,
    };
  } catch (e) {
    console.error("Failed to fetch news engine:", e);
    return { outshared: 0, marketcap: 0 };
  }
}

/** The ten years up to this one, each request stamped with the time it was made. */
export function fetchSeasonality(stockCode: string, now = new Date()): Promise<SeasonalityAnswer> {
  const year = now.getFullYear();
  return logged(
    "Failed to fetch seasonality data:",
    getSeasonality<SeasonalityAnswer>(loginName(), stockCode.toLowerCase(), String(year - 9), String(year), String(now.getTime())),
  );
}
