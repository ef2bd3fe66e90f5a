// The Trade List: the account's executed trades of a date range, today's from the day's orders and
// earlier ones from the trade history, page by page while scrolling.
import { useEffect, useMemo, useState } from "react";

import { ViewButton } from "../../components/common/buttons";
import { Table, type ColumnDef } from "../../components/data/table";
import { DayDatePicker } from "../../components/pickers/day_date_picker";
import { addMonths, formatDate, startOfDay, type DateRange } from "../../components/pickers/date_rules";
import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { PinLocked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { money, SideCell } from "./order_cells";
import { useTradeListStore } from "./order_list_stores";
import type { TradeRow } from "./order_rows";
import { sortable } from "./order_tables";

/** "DD/MM/YYYY" of "YYYY-MM-DD" or "YYYYMMDD". */
export function tradeDateText(text: string): string {
  const m = /^(\d{4})-?(\d{2})-?(\d{2})/.exec(text);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text || "-";
}

const COLUMNS: ColumnDef<TradeRow>[] = sortable([
  { accessorKey: "tradeDate", header: "Date", size: 120, cell: ({ value }) => tradeDateText(String(value ?? "")) },
  {
    accessorKey: "stockID",
    header: "Code",
    size: 120,
    cell: ({ value }) => (
      <span>
        {String(value)} <NotationAccelerationWidget stockCode={String(value)} isAccellrt hideNotation hideSuspend hideSyariah hideMargin hideCorpAction />
      </span>
    ),
  },
  { accessorKey: "tradePrice", header: "Price", size: 150, cell: ({ value }) => money(value, true) },
  { accessorKey: "buySell", header: "Order", size: 60, cell: ({ value }) => <SideCell side={value} /> },
  { accessorKey: "tradeVolume", header: "Lot", size: 120, cell: ({ value }) => money(Number(value) / 100) },
  { accessorKey: "amount", header: "Order Value", size: 150, cell: ({ value }) => money(value, true) },
]);

export default function TradeListWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const { tradeList, loading, isEndOfData, dateFrom, dateTo } = useTradeListStore();
  const today = useMemo(() => startOfDay(new Date()), []);
  const [range, setRange] = useState<DateRange>({ from: today, to: today });
  const [viewing, setViewing] = useState(false);

  useEffect(() => {
    if (!range.to) return;
    const store = useTradeListStore.getState();
    store.setRange(range.from, range.to);
    void store.fetchTradeList(account);
  }, [account, range]);

  return (
    <Widget
      id={record.id}
      title="Trade List"
      width={record.width}
      height={record.height}
      customHeaderLeft={<ViewButton onClick={() => setViewing((v) => !v)} />}
      customHeaderRight={
        <span className="kp-orders-bar" style={{ padding: 0 }}>
          <span>Filter: </span>
          <DayDatePicker
            mode="range"
            value={range}
            disabledDay={{ after: today, before: addMonths(today, -6) }}
            onChange={(v) => {
              const r = v as DateRange;
              if (r.from && r.to) setRange({ from: r.from, to: r.to });
            }}
          />
        </span>
      }
    >
      <PinLocked>
        <div className="kp-orders" data-testid="trade-list" data-range={`${formatDate(dateFrom, "yyyyMMdd")}-${formatDate(dateTo, "yyyyMMdd")}`}>
          <div className="kp-orders-table">
            <Table
              tableId={`${record.id}-trades`}
              columns={COLUMNS}
              data={tradeList}
              rowHeight={22}
              emptyText="No Transaction List"
              isLoading={loading}
              fillEmpty
              isOpenTableView={viewing}
              handleCloseTableView={() => setViewing(false)}
              onScroll={(e) => {
                const el = e.currentTarget;
                if (el.scrollHeight - el.scrollTop - el.clientHeight < 100 && !loading && !isEndOfData) {
                  const store = useTradeListStore.getState();
                  store.nextPage();
                  void store.fetchTradeList(account);
                }
              }}
            />
          </div>
        </div>
      </PinLocked>
    </Widget>
  );
}
