// Papan Khusus: the stocks of a special group of the exchange (special notation, acceleration and
// development boards, suspended) with their day's prices, asked once per group and sort.
import { useEffect, useMemo, useRef, useState } from "react";

import { ViewButton } from "../../components/common/buttons";
import { Table } from "../../components/data/table";
import { PickList } from "../../components/forms/pick_list";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import type { SortingState } from "../../context/stores/table_state_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useSuspendStockListStore } from "../../context/stores/stock_list_stores";
import type { StockSummaryRow } from "../../context/stores/stock_summary";
import { stockDayColumns } from "./market_cells";
import { BOARD_GROUPS, boardRows, type BoardGroup } from "./special_boards";
import "./indices.css";

const DEFAULT_SORT: SortingState = [{ id: "changePercent", desc: true }];

export default function SpecialBoardsWidget({ record }: WidgetComponentProps) {
  const [group, setGroup] = useState<BoardGroup>("notasi_khusus");
  const [sorting, setSorting] = useState<SortingState>(DEFAULT_SORT);
  const [rows, setRows] = useState<StockSummaryRow[]>([]);
  // The group whose rows the table holds (the rows of a group change only when its load ends).
  const [shownGroup, setShownGroup] = useState<BoardGroup | null>(null);
  const [loading, setLoading] = useState(true);
  const [tableView, setTableView] = useState(false);
  const stocks = useStockInit((s) => s.remappedStockItem);
  const suspended = useSuspendStockListStore((s) => s.suspendStocks);
  const columns = useMemo(() => stockDayColumns(), []);
  const seq = useRef(0);

  const sort = sorting[0] ?? null;
  const sortKey = sort ? `${sort.id}:${sort.desc}` : "";
  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    boardRows(group, sort, { stocks, suspended })
      .then((next) => {
        if (mine === seq.current && next) {
          setRows(next);
          setShownGroup(group);
        }
      })
      .catch((e: unknown) => console.error("Failed to load the special board", e))
      .finally(() => {
        if (mine === seq.current) setLoading(false);
      });
    // The sort by value: the table hands a new list on every change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [group, sortKey, stocks, suspended]);

  const select = (
    <PickList label="Board" style={{ width: 144 }} value={group} options={BOARD_GROUPS} onChange={(v) => setGroup(v as BoardGroup)} />
  );

  return (
    <Widget
      id={record.id}
      title="Papan Khusus"
      width={record.width}
      height={record.height}
      minWidth={380}
      minHeight={350}
      customHeaderLeft={
        <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
          {select}
          <ViewButton onClick={() => setTableView((v) => !v)} />
        </span>
      }
    >
      <div className="kp-boards" data-testid="special-boards" data-group={group} data-shown-group={shownGroup ?? undefined} data-loading={loading || undefined}>
        <Table
          tableId="papan-khusus-table"
          columns={columns}
          data={rows}
          rowId="stockCode"
          sorting={sorting}
          setSorting={setSorting}
          sortDescFirst
          manualSorting={group !== "suspend"}
          columnPinning={{ left: ["stockCode", "companyName"] }}
          isLoading={loading}
          emptyText="No Data"
          isOpenTableView={tableView}
          handleCloseTableView={() => setTableView(false)}
          enableVirtualScroll
        />
      </div>
    </Widget>
  );
}
