// What the ideas widget reads from the feed and the picks: pages of posts, the side of a post's
// action, and the figures of a pick.

export const IDEAS_PAGE_SIZE = 20;

export interface IdeaPost {
  id?: number;
  title: string;
  subtitle?: string;
  summary?: string;
  lastUpdateLabel?: string;
  sliders?: Array<{ imageURL: string }>;
  mediaContent?: Array<{ mediaUrl?: string; mediaImage?: string; mediaCaption?: string }>;
  actions?: Array<{ action: string; actionHandler: string }>;
  quote?: Array<{ quoteCode: string }>;
  like?: boolean;
  totalLike?: number;
}

export interface StockPick {
  code: string;
  type: string;
  range?: string;
  target?: string;
  targetPct?: string;
  stopLoss?: string;
  stopLossPct?: string;
  note?: string;
  targetDate?: string;
  descImageUrl?: string;
  description?: string;
}

/** The feed's page argument: the first post of page n (0, 20, 40...). */
export const pageStart = (page: number) => page * IDEAS_PAGE_SIZE;

/** The thumbnail of a listed post: its first slide, else its first media picture. */
export const thumbnailOf = (p: IdeaPost) => p.sliders?.[0]?.imageURL || p.mediaContent?.find((m) => m.mediaImage)?.mediaImage || "";

/** The order side an action's handler names ("x|B" buys, "x|S" sells); null for any other, one without "|" too. */
export function actionSide(handler: string): "B" | "S" | null {
  const part = String(handler ?? "").split("|")[1];
  return part === "B" || part === "S" ? part : null;
}

export const PICK_COLOURS: Record<string, string> = { BUY: "#00A807", SELL: "#ED1C24", HOLD: "#f58220" };

export const pickType = (p: StockPick) => String(p.type ?? "").toUpperCase();

/** Whether the pick's target lies below its price (its text starts with "-"). */
export const targetBelow = (p: StockPick) => String(p.targetPct ?? "").trim().startsWith("-");

/** The target percent as shown: "+" before a figure that is not negative. */
export function targetPctText(p: StockPick): string {
  const t = String(p.targetPct ?? "").trim();
  if (!t) return "";
  return `${t.startsWith("-") || t.startsWith("+") ? "" : "+"}${t}%`;
}

/** Which order buttons a pick offers: no "Buy" for SELL, no "Sell" for BUY. */
export function pickSides(p: StockPick): Array<"Buy" | "Sell"> {
  const t = pickType(p);
  return (["Buy", "Sell"] as const).filter((s) => !(s === "Buy" && t === "SELL") && !(s === "Sell" && t === "BUY"));
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "dd MMM" of a "yyyy-MM-dd" text; the text itself for another. */
export function targetDateText(text: string | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(text ?? ""));
  return m ? `${m[3]} ${MONTHS[Number(m[2]) - 1]}` : String(text ?? "");
}
