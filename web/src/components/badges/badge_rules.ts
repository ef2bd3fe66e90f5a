// Which status badges a stock gets, in order, with their look and explanation.
import { getNotationDetail } from "../../libraries/helpers";

export type BadgeKind = "notation" | "suspended" | "acceleration" | "margin" | "syariah" | "corpAction";

export interface Badge {
  kind: BadgeKind;
  text: string;
  color: string;
  heading?: string;
  lines: string[];
  /** The letters of the notation badge's tooltip, each with its description. */
  notations?: Array<{ key: string; description: string }>;
}

export interface BadgeInput {
  code: string;
  notationCode: string[];
  isAccellrt: boolean;
  isSuspended: boolean;
  isMargin: boolean;
  isSyariah: boolean;
  corpActionType?: string | null;
}

export interface BadgeOptions {
  hideNotation?: boolean;
  hideSuspend?: boolean;
  hideSyariah?: boolean;
  hidePA?: boolean;
  hideMargin?: boolean;
  hideCorpAction?: boolean;
  isCompact?: boolean;
}

export const ACCELERATION_LINES = [
  "Papan Pencatatan yang disediakan untuk mencatatkan saham dari Emiten dengan Aset ",
  "Skala Kecil atau Emiten dengan Aset Skala Menengah. Saham dalam papan ini belum ",
  "memenuhi syarat untuk masuk ke Papan Pengembangan dan Papan Utama",
];

/** The letters of a notation text ("E.L", "EL" or ["E", "L"]). */
export const notationLetters = (notation: string | readonly string[] | null | undefined): string[] =>
  (Array.isArray(notation) ? notation.join("") : String(notation ?? "")).split("").filter((c) => /[A-Za-z]/.test(c));

export function stockBadges(input: BadgeInput, options: BadgeOptions = {}): Badge[] {
  if (!input.code) return [];
  const out: Badge[] = [];
  if (!options.hideNotation && input.notationCode.length > 0) {
    out.push({
      kind: "notation",
      text: options.isCompact ? "!" : input.notationCode.join("."),
      color: "#FFD420",
      heading: "Notasi Khusus",
      lines: [],
      notations: input.notationCode.map((k) => ({ key: k, description: getNotationDetail(k).description })),
    });
  }
  if (!options.hideSuspend && input.isSuspended) {
    out.push({ kind: "suspended", text: "⚠", color: "#E0342B", heading: "Suspended", lines: ["Terkena penghentian sementara perdagangan"] });
  }
  if (!options.hidePA && input.isAccellrt) {
    out.push({ kind: "acceleration", text: "PA", color: "#00529C", heading: "Papan Akselerasi", lines: ACCELERATION_LINES });
  }
  if (!options.hideMargin && input.isMargin) {
    out.push({ kind: "margin", text: "M", color: "#F8951D", heading: "Saham Margin", lines: ["Dapat diperdagangkan dengan margin "] });
  }
  if (!options.hideSyariah && input.isSyariah) {
    out.push({
      kind: "syariah",
      text: "S",
      color: "#4BAF84",
      heading: "Syariah",
      lines: ["Saham yang tidak bertentangan dengan prinsip syariah di Pasar Modal"],
    });
  }
  if (!options.hideCorpAction && input.corpActionType) {
    out.push({ kind: "corpAction", text: "C", color: "#00529C", lines: ["Perusahaan Memiliki Corporate Action"] });
  }
  return out;
}
