// RDN History: the movements of the fund account (settlements, top-ups, withdrawals, dividends)
// over a period, by kind, with their total.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useAuthStore } from "../../context/auth/auth_store";
import { decodeClaims, filterAccounts } from "../../context/auth/user_info";
import { useAccountInfo } from "../../context/stores/account_info_store";
import { formatBankNumber, numberWithPlusOrMinusThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { getRdnHistory } from "./api/rdn_history";
import { addDays, exchangeToday, isoDay } from "../../libraries/exchange_day";

export interface RdnRow {
  date: string;
  subject: string;
  status: string;
  desc: string;
  value: number;
}

const KINDS = ["Settlement", "Top Up", "Tarik Dana", "Dividen"];
const TABS = ["Semua", ...KINDS] as const;
const TAB_LABELS: Record<(typeof TABS)[number], string> = { Semua: "Semua", Settlement: "Settlement", "Top Up": "Top Up RDN", "Tarik Dana": "Tarik Dana", Dividen: "Dividen" };
const PERIODS = [
  ["Today", 0],
  ["Weekly", 7],
  ["Monthly", 30],
] as const;


/** The rows of a tab: "Semua" keeps every known kind, another tab its own. */
export const rowsOfTab = (rows: RdnRow[], tab: string) => rows.filter((r) => (tab === "Semua" ? KINDS.includes(r.subject) : r.subject === tab));

/** "2026-12-16" (a time may follow) as "16/12/2026"; "-" for what is no date. */
export function shownDate(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "-";
}

function signedIn(): { userid: string; stockAccount: string } {
  try {
    const claims = decodeClaims(useAuthStore.getState().userAccessToken);
    return { userid: claims.preferred_username ?? "", stockAccount: filterAccounts(claims.list_acc, ["T"])[0] ?? "" };
  } catch {
    return { userid: "", stockAccount: "" };
  }
}

export default function RdnHistoryWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const info = useAccountInfo(account);
  const [tab, setTab] = useState<(typeof TABS)[number]>("Semua");
  const [range, setRange] = useState(() => {
    const to = exchangeToday();
    return { from: isoDay(addDays(to, -30)), to: isoDay(to), period: 30 as number | null };
  });
  const [rows, setRows] = useState<RdnRow[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    const { userid, stockAccount } = signedIn();
    setLoading(true);
    getRdnHistory<{ data: RdnRow[] }>(userid, stockAccount, range.from, range.to).then(
      (a) => live && (setRows(a.data), setLoading(false)),
      (e: unknown) => {
        console.error(e);
        if (live) (setRows([]), setLoading(false));
      },
    );
    return () => {
      live = false;
    };
  }, [range.from, range.to]);

  const shown = useMemo(() => rowsOfTab(rows, tab), [rows, tab]);
  const columns = useMemo<ColumnDef<RdnRow>[]>(
    () => [
      { id: "no", header: "No.", size: 40, cell: ({ rowIndex }) => rowIndex + 1 },
      { accessorKey: "date", header: "Date", size: 90, enableSorting: true, cell: ({ row }) => shownDate(row.date) },
      { accessorKey: "subject", header: "Type", size: 100 },
      { accessorKey: "desc", header: "Description", size: 330, enableColumnFilter: true, footer: () => <b>TOTAL</b> },
      {
        accessorKey: "value",
        header: "Nominal",
        size: 160,
        enableSorting: true,
        cell: ({ row }) => <span style={{ color: getColorByDependency(row.value, 0, { compareWithZero: true }) }}>{numberWithPlusOrMinusThousandFormat(Math.round(row.value))}</span>,
        footer: (list) => {
          const sum = list.reduce((s, r) => s + (Number.isFinite(r.value) ? r.value : 0), 0);
          return <b style={{ color: getColorByDependency(sum, 0, { compareWithZero: true }) }}>{numberWithPlusOrMinusThousandFormat(Math.round(sum))}</b>;
        },
      },
    ],
    [],
  );
  const today = isoDay(exchangeToday());
  const choose = (days: number) => {
    const to = exchangeToday();
    setRange({ from: isoDay(addDays(to, -days)), to: isoDay(to), period: days });
  };
  return (
    <Widget id={record.id} title="RDN History" width={record.width} height={record.height}>
      <div data-testid="rdn-history" style={{ display: "flex", flexDirection: "column", height: "100%", padding: 8, gap: 6, fontSize: 12 }}>
        <div role="tablist" style={{ display: "flex", gap: 4 }}>
          {TABS.map((t) => (
            <TabCustom_default key={t} selected={tab === t} onClick={() => setTab(t)}>
              {TAB_LABELS[t]}
            </TabCustom_default>
          ))}
        </div>
        <div style={{ display: "flex", gap: 12, alignItems: "center", flexWrap: "wrap" }}>
          <span>
            Rekening RDN : {info ? `${String(info.rdnBankCode ?? "")} - ${formatBankNumber(String(info.rdnAccNo ?? ""))}` : "-"}{" "}
            {String(info?.bankaccname ?? "").toLowerCase()}
          </span>
          <label>
            Date Range{" "}
            <input type="date" aria-label="From" value={range.from} max={range.to} onChange={(e) => e.target.value && setRange({ ...range, from: e.target.value, period: null })} />
            {" – "}
            <input type="date" aria-label="To" value={range.to} min={range.from} max={today} onChange={(e) => e.target.value && setRange({ ...range, to: e.target.value, period: null })} />
          </label>
          <span>
            Periode{" "}
            {PERIODS.map(([label, days]) => (
              <button
                key={label}
                type="button"
                aria-pressed={range.period === days}
                onClick={() => choose(days)}
                style={{ marginLeft: 4, background: "transparent", color: range.period === days ? "#ff8a00" : "inherit", border: `1px solid ${range.period === days ? "#ff8a00" : "#555"}`, borderRadius: 4, fontSize: 11 }}
              >
                {label}
              </button>
            ))}
          </span>
        </div>
        <b>Transaction RDN</b>
        <div style={{ flex: 1, minHeight: 0 }}>
          <Table tableId="stk-rdn-history" columns={columns} data={shown} rowHeight={24} useFooter isLoading={loading} emptyText="Tidak ada riwayat transaksi" zebraLayout />
        </div>
      </div>
    </Widget>
  );
}
