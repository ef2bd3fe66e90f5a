// The composite index with its market totals and board totals, live from the index stream and
// shared with the other windows.
import { sharedStoreWithTicks } from "./shared_with_ticks";
import { getIhsgBoardData, getIhsgInitData } from "../../libraries/commands.generated";

export interface IhsgData {
  current: number;
  change: number;
  changePercent: number;
  prev: number;
  high: number;
  open: number;
  low: number;
  inc: number;
  dec: number;
  unch: number;
  untd: number;
  totalValue: number;
  totalVolume: number;
  totalFreq: number;
}

export interface BoardTotal {
  title: string;
  value: number;
  volume: number;
  frequency: number;
}

export interface IhsgBoardData {
  regular: BoardTotal;
  negotiated: BoardTotal;
  cash: BoardTotal;
}

export const EMPTY_IHSG: IhsgData = {
  current: 0,
  change: 0,
  changePercent: 0,
  prev: 0,
  high: 0,
  open: 0,
  low: 0,
  inc: 0,
  dec: 0,
  unch: 0,
  untd: 0,
  totalValue: 0,
  totalVolume: 0,
  totalFreq: 0,
};

const board = (title: string): BoardTotal => ({ title, value: 0, volume: 0, frequency: 0 });
const EMPTY_BOARDS: IhsgBoardData = { regular: board("Regular"), negotiated: board("Nego"), cash: board("Tunai") };

/** A message of the index stream; every field may be missing. */
export interface IndexMessage {
  last?: number;
  prev?: number;
  high?: number;
  open?: number;
  low?: number;
  adv?: number;
  decl?: number;
  unchg?: number;
  untd?: number;
  markettradevalue?: number;
  marketvol?: number;
  marketfreq?: number;
  [field: string]: unknown;
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** The composite index after one stream message. */
export function applyIndexMessage(data: IhsgData, m: IndexMessage): IhsgData {
  const last = num(m.last) ?? data.current;
  const prev = num(m.prev) ?? data.prev;
  const change = last - prev;
  return {
    current: last,
    prev,
    change,
    changePercent: prev === 0 ? 0 : (100 * change) / prev,
    high: num(m.high) ?? data.high,
    open: num(m.open) ?? data.open,
    low: num(m.low) ?? data.low,
    inc: num(m.adv) ?? data.inc,
    dec: num(m.decl) ?? data.dec,
    unch: num(m.unchg) ?? data.unch,
    untd: num(m.untd) ?? data.untd,
    totalValue: num(m.markettradevalue) ?? data.totalValue,
    totalVolume: num(m.marketvol) ?? data.totalVolume,
    totalFreq: num(m.marketfreq) ?? data.totalFreq,
  };
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === "object" ? (v as Rec) : {});
const n0 = (v: unknown) => num(v) ?? (typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)) ? Number(v) : 0);

export interface IhsgState {
  data: IhsgData;
  boardData: IhsgBoardData;
  fetchIhsgBoard(): Promise<void>;
  fetchInitialData(): Promise<void>;
  /** A frame's messages of the composite index stream (the footer follows it), kept in this window. */
  applyIndexMessages(batch: readonly IndexMessage[]): void;
}

export const createIhsgStore = () =>
  sharedStoreWithTicks<IhsgState>(
    "ihsg_state",
    (s) => ({ data: s.data, boardData: s.boardData }),
    (set, _get, setLocal) => ({
      data: EMPTY_IHSG,
      boardData: EMPTY_BOARDS,
      async fetchIhsgBoard() {
        try {
          const answer = rec(await getIhsgBoardData<unknown>());
          const info = rec(rec(answer.msInfo).msBoardInfo);
          const take = (title: string, b: unknown): BoardTotal => {
            const r = rec(b);
            return { title, value: n0(r.value), volume: n0(r.volume), frequency: n0(r.frequency) };
          };
          set({
            boardData: {
              regular: take("Regular", info.regular),
              negotiated: take("Nego", info.negotiated),
              cash: take("Tunai", info.cash),
            },
          });
        } catch (e) {
          console.error("Failed invoke get ihsg board data", e);
        }
      },
      async fetchInitialData() {
        try {
          const answer = rec(await getIhsgInitData<unknown>());
          const s = rec(answer.indiceSummary);
          const t = rec(s.mktTradeInfo);
          set({
            data: {
              current: n0(s.indiceVal),
              change: n0(s.change),
              changePercent: n0(s.chgPercent),
              prev: n0(s.close),
              high: n0(s.high),
              open: n0(s.open),
              low: n0(s.low),
              inc: n0(t.totalUp),
              dec: n0(t.totalDown),
              unch: n0(t.totalNoChange),
              untd: n0(t.totalUnTrade),
              totalValue: n0(t.marketVal),
              totalVolume: n0(t.marketVol),
              totalFreq: n0(t.marketFreq),
            },
          });
        } catch (e) {
          console.error("Failed invoke get ihsg init data", e);
        }
      },
      applyIndexMessages: (batch) => setLocal((s) => ({ data: batch.reduce(applyIndexMessage, s.data) })),
    }),
  );

export const useIhsgStore = createIhsgStore();
