// The first session's market recap, read from the files the broker publishes. Kept for the next
// start, so a newer recap is noticed and announced once.
import { readMarketJson as readJsonFile } from "./stock_summary";
import { pageStore } from "./store_kit";
import { emitNotification } from "../../libraries/commands.generated";

export interface ActivityFigures {
  FBuy: number;
  FSell: number;
  DBuy: number;
  DSell: number;
  FChange: number;
  DChange: number;
  Total: number;
}

export interface HalfDayActivity {
  value: ActivityFigures;
  volume: ActivityFigures;
}

interface InvestorRow {
  type?: string;
  value?: number;
  volume?: number;
}

interface InvestorFile {
  date?: string;
  Foreign?: InvestorRow[];
  Domestic?: InvestorRow[];
  Total?: InvestorRow[];
}

const zero = (): ActivityFigures => ({ FBuy: 0, FSell: 0, DBuy: 0, DSell: 0, FChange: 0, DChange: 0, Total: 0 });

/** Value and volume of the activity file; a missing row counts as 0. */
export function readActivity(file: InvestorFile): HalfDayActivity {
  const pick = (rows: InvestorRow[] | undefined, type: string, field: "value" | "volume") => {
    const r = (Array.isArray(rows) ? rows : []).find((x) => x?.type === type);
    const n = Number(r?.[field]);
    return Number.isFinite(n) ? n : 0;
  };
  const figures = (field: "value" | "volume"): ActivityFigures => ({
    FBuy: pick(file.Foreign, "Buy", field),
    FSell: pick(file.Foreign, "Sell", field),
    FChange: pick(file.Foreign, "Change", field),
    DBuy: pick(file.Domestic, "Buy", field),
    DSell: pick(file.Domestic, "Sell", field),
    DChange: pick(file.Domestic, "Change", field),
    Total: pick(file.Total, "Buy", field) + pick(file.Total, "Sell", field),
  });
  return { value: figures("value"), volume: figures("volume") };
}

export interface HalfDayState {
  lastUpdate: number | null;
  activity: HalfDayActivity;
  foreignDomesticBuy: unknown[];
  foreignDomesticSell: unknown[];
  topBroker: unknown[];
  fetchDataHalfDay(): void;
  fetchDataActivity(): Promise<void>;
  fetchForeignDomesticBuy(): Promise<void>;
  fetchForeignDomesticSell(): Promise<void>;
  fetchDataForeignDomestic(): Promise<void>;
  fetchDataTopBroker(): Promise<void>;
}

export const createHalfDayStore = () =>
  pageStore<HalfDayState>({ name: "half_day_store", persist: true }, (set, get) => {
    const list = (filename: string, field: "foreignDomesticBuy" | "foreignDomesticSell" | "topBroker") => async () => {
      try {
        const file = await readJsonFile<{ data?: unknown[] }>(filename);
        if (Array.isArray(file?.data)) set({ [field]: file.data } as Partial<HalfDayState>);
      } catch (e) {
        console.error(e);
      }
    };
    return {
      lastUpdate: null,
      activity: { value: zero(), volume: zero() },
      foreignDomesticBuy: [],
      foreignDomesticSell: [],
      topBroker: [],
      fetchDataHalfDay() {
        void get().fetchDataActivity();
        void get().fetchDataForeignDomestic();
        void get().fetchDataTopBroker();
      },
      async fetchDataActivity() {
        const onHand = get().lastUpdate;
        let file: InvestorFile;
        try {
          file = await readJsonFile<InvestorFile>("ts.by.investor.json");
          if (!file || typeof file !== "object") throw new Error("not an object");
        } catch (e) {
          console.error(e);
          return;
        }
        const date = new Date(String(file.date ?? "")).getTime();
        const stamp = Number.isFinite(date) ? date : onHand;
        set({ activity: readActivity(file), lastUpdate: stamp });
        if (onHand !== null && stamp !== null && onHand < stamp) {
          await emitNotification({ title: "Half Day Recap", body: "Session 1 recap is available" }).catch((e) => console.error(e));
        }
      },
      fetchForeignDomesticBuy: list("foreign_netbuy.json", "foreignDomesticBuy"),
      fetchForeignDomesticSell: list("foreign_netsell.json", "foreignDomesticSell"),
      async fetchDataForeignDomestic() {
        await Promise.all([get().fetchForeignDomesticBuy(), get().fetchForeignDomesticSell()]);
      },
      fetchDataTopBroker: list("top_broker.json", "topBroker"),
    };
  });

export const useHalfDayStore = createHalfDayStore();
