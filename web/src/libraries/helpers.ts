// Small helpers every screen uses: the price colour rule, code names, stock notations,
// index icons, month names, random ids and timing.
import dax from "../assets/flags/de.svg";
import ftse from "../assets/flags/gb.svg";
import hangSeng from "../assets/flags/hk.svg";
import nikkei from "../assets/flags/jp.svg";
import sti from "../assets/flags/sg.svg";
import usIndex from "../assets/flags/us.svg";

// ---------------------------------------------------------------- price colours

/** Indexed as the colour rule answers: equal, above, below, no comparison, suspended. */
export const COLOR_PALETTE = ["#FFD420", "#00A807", "#E0342B", "#FFFFFF", "#8C8C8C"] as const;

export interface ColorOption {
  compareWithZero?: boolean;
}

/** The colour of a value against its reference (normally the previous close). */
export function getColorByDependency(
  value: number | null | undefined,
  reference: number | null | undefined,
  option: ColorOption = {},
  suspended = false,
): string {
  if (suspended) return COLOR_PALETTE[4];
  if (value === null || value === undefined || reference === null || reference === undefined) return COLOR_PALETTE[3];
  if (value === reference) return option.compareWithZero ? COLOR_PALETTE[3] : COLOR_PALETTE[0];
  return value > reference ? COLOR_PALETTE[1] : COLOR_PALETTE[2];
}

// ---------------------------------------------------------------- code names

/** The name a table gives a code, or `other` for a code it lacks (inherited keys never count). */
export const nameOf = (table: Readonly<Record<string, string>>, key: unknown, other: string) =>
  Object.prototype.hasOwnProperty.call(table, String(key)) ? table[String(key)] : other;

// ---------------------------------------------------------------- stock notations

const OJK_SANCTION =
  "Sanksi administratif dan/atau perintah tertulis dari Otoritas Jasa Keuangan yang dikenakan terhadap Perusahaan Tercatat karena pelanggaran peraturan di bidang Pasar Modal dengan kategori pelanggaran";

const NOTATIONS: Readonly<Record<string, string>> = {
  B: "Adanya permohonan Pernyataan Pailit, permohonan pembatalan perdamaian, atau dalam kondisi pailit",
  M: "Adanya permohonan Penundaan Kewajiban Pembayaran Utang (PKPU)",
  E: "Laporan keuangan terakhir menunjukkan ekuitas negatif",
  A: "Adanya Opini Tidak Wajar (Adverse) dari Akuntan Publik",
  D: 'Adanya Opini "Tidak Menyatakan Pendapat (Disclaimer)" dari Akuntan Publik',
  L: "Perusahaan Tercatat belum menyampaikan laporan keuangan",
  S: "Laporan keuangan terakhir menunjukkan tidak ada pendapatan usaha",
  C: "Kejadian perkara hukum terhadap Perusahaan Tercatat, Anak Perusahaan Tercatat dan/atau anggota Direksi dan anggota Dewan Komisaris Perusahaan Tercatat yang berdampak Material",
  Q: "Adanya permohPembatasan kegiatan usaha Perusahaan Tercatat dan/atau anak Perusahaan Tercatat oleh regulator",
  Y: "Perusahaan Tercatat yang belum menyelenggarakan Rapat Umum Pemegang Saham Tahunan (RUPST) sampai dengan 6 (enam) bulan setelah tahun buku berakhir",
  F: `${OJK_SANCTION} ringan`,
  G: `${OJK_SANCTION} sedang`,
  V: `${OJK_SANCTION} berat`,
  N: "Perusahaan Tercatat yang menerapkan Saham Dengan Hak Suara Multipel dan tercatat di Papan Utama atau Papan Pengembangan",
  K: "Perusahaan Tercatat yang menerapkan Saham Dengan Hak Suara Multipel dan tercatat di Papan Ekonomi Baru",
  I: "Perusahaan Tercatat yang tidak menerapkan Saham Dengan Hak Suara Multipel dan tercatat di Papan Ekonomi Baru",
  X: "Perusahaan Tercatat dicatatkan di Papan Pemantauan Khusus",
};

export interface NotationDetail {
  key: string;
  description: string;
}

export function getNotationDetail(key: string): NotationDetail {
  if (Object.prototype.hasOwnProperty.call(NOTATIONS, key)) return { key, description: NOTATIONS[key] };
  return { key: "*", description: "Notasi tidak diketahui" };
}

// ---------------------------------------------------------------- world-index icons

const INDEX_ICONS: Readonly<Record<string, string>> = {
  N225: nikkei,
  "-N225": nikkei,
  HSI: hangSeng,
  "-HSI": hangSeng,
  STI: sti,
  "-STI": sti,
  FTSE: ftse,
  "-FTSE": ftse,
  GDAXI: dax,
  "-GDAXI": dax,
  DAX: dax,
  DJI: usIndex,
  DJIA: usIndex,
  "-DJIA": usIndex,
  SPX: usIndex,
  "-SPX": usIndex,
  GSPC: usIndex,
  IXIC: usIndex,
  NDXI: usIndex,
  "-NDXI": usIndex,
  NASDAQ: usIndex,
};

const escapeXml = (text: string) =>
  text.replace(/[<>&"']/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;", "'": "&apos;" })[c]!);

/** The index's image; an unknown index gets a grey disc with the first five letters of its code. */
export function getIndexIcon(code: string | null | undefined): string {
  const raw = code ?? "";
  const found = INDEX_ICONS[raw] ?? INDEX_ICONS[raw.toUpperCase()] ?? INDEX_ICONS[raw.replace(/^-/, "")];
  if (found) return found;
  const label = escapeXml(raw.replace(/^-/, "").slice(0, 5) || "?");
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">' +
    '<circle cx="20" cy="20" r="20" fill="#A4A4A4"/>' +
    `<text x="20" y="20" fill="#FFFFFF" font-family="Arial" font-weight="bold" font-size="8pt" text-anchor="middle" dominant-baseline="central">${label}</text>` +
    "</svg>";
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

// ---------------------------------------------------------------- months

export const INDONESIAN_MONTHS = [
  "Januari",
  "Februari",
  "Maret",
  "April",
  "Mei",
  "Juni",
  "Juli",
  "Agustus",
  "September",
  "Oktober",
  "November",
  "Desember",
] as const;

export const formattedMonths = (): Array<{ value: number; label: string }> =>
  INDONESIAN_MONTHS.map((label, value) => ({ value, label }));

// ---------------------------------------------------------------- ids

const ALPHANUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

/** Ten characters from a secure source; bytes past the last whole multiple of 62 are redrawn so each is equally likely. */
export function generateAlphaNumRandom(length = 10): string {
  let out = "";
  const limit = 256 - (256 % ALPHANUM.length);
  while (out.length < length) {
    const bytes = crypto.getRandomValues(new Uint8Array(length * 2));
    for (const b of bytes) {
      if (b < limit && out.length < length) out += ALPHANUM[b % ALPHANUM.length];
    }
  }
  return out;
}

export const generateClOrderRef = () => `DSK+${generateAlphaNumRandom()}`;

// ---------------------------------------------------------------- small values

export const isLongText = (value: unknown, limit: number) => String(value ?? "").length > limit;

export function getTextSize(record: Record<string, unknown>, fields: string[]): string {
  return fields.some((f) => String(record[f] ?? "").length > 5) ? "text-[11px]" : "text-sm";
}

export const booleanToInteger = (value: boolean) => (value ? 1 : 0);

export function cleanupNumberString<T>(value: T): T | number {
  if (typeof value !== "string") return value;
  const n = parseInt(value, 10);
  return Number.isNaN(n) ? 0 : n;
}

export function getNestedValue(object: unknown, path: string): unknown {
  let current: unknown = object;
  for (const part of path.split(".")) {
    if (current === null || typeof current !== "object") return undefined;
    current = (current as Record<string, unknown>)[part];
  }
  return current;
}

export const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Calls at every whole multiple of the interval since the epoch (:00, :05, ... for five minutes). */
export function scheduleAlignedInterval(callback: () => void, minutes: number): () => void {
  const period = minutes * 60_000;
  let interval: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    callback();
    interval = setInterval(callback, period);
  }, period - (Date.now() % period));
  return () => {
    clearTimeout(first);
    if (interval !== undefined) clearInterval(interval);
  };
}

/** Scales the widget area by the zoom; below 100 % negative margins keep the scroll area to the content. */
export function setContainerSize(zoomPercent: number): void {
  const el = document.getElementById("widget-container");
  if (!el) return;
  const scale = zoomPercent / 100;
  el.style.transform = `scale(${scale})`;
  el.style.transformOrigin = "top left";
  const margin = scale < 1 ? `-${Number(((1 - scale) * 100).toFixed(4))}%` : "0";
  el.style.marginBottom = margin;
  el.style.marginRight = margin;
}

export function sortByKey<T>(list: readonly T[], key: keyof T, descending = false): T[] {
  return [...list].sort((a, b) => {
    const x = a[key];
    const y = b[key];
    const order = x < y ? -1 : x > y ? 1 : 0;
    return descending ? -order : order;
  });
}

export function getLeftStickyPos(index: number, columns: ReadonlyArray<{ getSize(): number }>): number {
  let sum = 0;
  for (let i = 0; i < index && i < columns.length; i++) sum += columns[i].getSize();
  return sum;
}

export const DEFAULT_POLL_SESSIONS = [
  "PRE_OPENING",
  "PRE_OPEN_MATCHING",
  "PRE_OPEN_NO_CANCEL",
  "OPEN_SESSION_1",
  "OPEN_SESSION_2",
] as const;
