// The user's fund holdings, each joined with its catalogue record and its one-day NAV change.
// Shared, so every window shows the same holdings.
import { decodeUserInfo } from "../../context/auth/user_info";
import type { Reactions } from "../../context/stores/reactions";
import { pageStore } from "../../context/stores/store_kit";
import { getPortfolioProductGraph } from "./api/portfolio_product_graph";
import { getMutualFundPortfolio } from "../../libraries/commands.generated";
import { useMutualFundStore } from "./fund_store";

export interface FundHolding {
  prd_code: string;
  unit_val?: number | string;
  uglv?: number | string;
  [field: string]: unknown;
}

export interface MFPosition extends Record<string, unknown> {
  id: string;
  nav_change_1d: number;
  nav_change_all: unknown;
}

const num = (v: unknown) => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** The last point's NAV minus the one before it; missing values count as 0. */
export function lastNavDifference(navInfo: unknown): number {
  if (!Array.isArray(navInfo) || navInfo.length === 0) return 0;
  const last = num((navInfo[navInfo.length - 1] as { nav?: unknown })?.nav);
  const before = navInfo.length > 1 ? num((navInfo[navInfo.length - 2] as { nav?: unknown })?.nav) : 0;
  return last - before;
}

/** Who holds the funds; the signed-in user's token by default. */
export type FundOwner = () => Promise<{ list_acc: string[]; user_cif?: string }>;

export interface MFPositionState {
  mfPosData: MFPosition[];
  /** `catalogue` is the fund store's product list (records with `id`). */
  setMFPosData(catalogue?: Array<{ id: string } & Record<string, unknown>>, owner?: FundOwner): Promise<void>;
}

export const createMFPositionStore = () =>
  pageStore<MFPositionState>({ name: "mf_position_state", share: true }, (set) => ({
    mfPosData: [],
    async setMFPosData(catalogue = [], owner = decodeUserInfo) {
      let clientCodeF: string | undefined;
      let userCif = "";
      try {
        const who = await owner();
        clientCodeF = who.list_acc.find((a) => a.endsWith("F"));
        userCif = who.user_cif ?? "";
      } catch (e) {
        console.error(e);
        return;
      }
      if (!clientCodeF) {
        set({ mfPosData: [] });
        return;
      }
      let holdings: FundHolding[];
      try {
        const answer = await getMutualFundPortfolio(clientCodeF, userCif);
        holdings = Array.isArray(answer) ? (answer as FundHolding[]) : [];
      } catch (e) {
        console.error(e, "Failed invoke get mutual fund portfolio");
        return;
      }
      const differences = await Promise.all(
        holdings.map((h) =>
          getPortfolioProductGraph<{ nav_info?: unknown }>(h.prd_code)
            .then((g) => lastNavDifference(g?.nav_info))
            .catch((e) => {
              console.error(e, "Failed invoke get portfolio product graph");
              return 0;
            }),
        ),
      );
      set({
        mfPosData: holdings.map((h, i) => ({
          ...(catalogue.find((c) => c.id === h.prd_code) ?? {}),
          ...h,
          id: h.prd_code,
          nav_change_1d: differences[i] * num(h.unit_val),
          nav_change_all: h.uglv,
        })),
      });
    },
  }));

export const useMFPositionStore = createMFPositionStore();

const POSITIONS_RELOAD_MS = 3_600_000;
const reloadFundPositions = () => void useMFPositionStore.getState().setMFPosData(useMutualFundStore.getState().listMutualFund as unknown as MFCatalogue);
type MFCatalogue = Array<{ id: string } & Record<string, unknown>>;

/**
 * The holdings are loaded when the layout opens and every hour; after a fund order too, since an
 * order allotted at once changes them.
 */
export const fundPositionReactions: Reactions = {
  events: { PostMFTransaction: reloadFundPositions },
  forAccount() {
    reloadFundPositions();
    const timer = setInterval(reloadFundPositions, POSITIONS_RELOAD_MS);
    return () => clearInterval(timer);
  },
};
