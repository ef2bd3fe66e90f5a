// Corporate Actions: every current corporate action with its company, filtered by category and by
// stock; a row opens its stock's corporate news beside the list.
import { useMemo, useState } from "react";

import { ButtonIcon } from "../../components/common/buttons";
import { Icon } from "../../components/common/icons";
import { Table, type ColumnDef } from "../../components/data/table";
import { PickList } from "../../components/forms/pick_list";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { getAllCorporateAction } from "../../libraries/commands.generated";
import { categoriesSource, useCachedItems, type Category } from "./corporate_action_loader";
import { CorporateNews } from "./corporate_news";
import "./corporate.css";

export interface ActionRow {
  no: number;
  stockCode: string;
  companyName: string;
  action: string;
}

interface AllActionsAnswer {
  status?: number | string;
  data?: { stockCode?: string; action?: string }[] | null;
}

/** The answer's rows with their company names; status 1 says there are none. */
export function actionRows(answer: AllActionsAnswer | null, names: ReadonlyMap<string, string>): Omit<ActionRow, "no">[] {
  if (!answer || String(answer.status) === "1" || !Array.isArray(answer.data)) return [];
  return answer.data.map((d) => {
    const code = String(d?.stockCode ?? "");
    return { stockCode: code, companyName: names.get(code.toUpperCase()) ?? "", action: String(d?.action ?? "") };
  });
}

/** The rows of a stock (any case) and a category ("" or "all": every one), numbered from 1. */
export function filterActionRows(rows: readonly Omit<ActionRow, "no">[], stock: string, category: string): ActionRow[] {
  const code = stock.toUpperCase();
  const kind = category === "all" ? "" : category.toUpperCase();
  return rows
    .filter((r) => (!code || r.stockCode.toUpperCase() === code) && (!kind || r.action.toUpperCase() === kind))
    .map((r, i) => ({ no: i + 1, ...r }));
}

export default function CorporateActionsWidget({ record }: WidgetComponentProps) {
  const stocks = useStockInit((s) => s.remappedStockItem);
  const names = useMemo(() => new Map(stocks.map((s) => [s.value.toUpperCase(), s.stockName])), [stocks]);
  const { items: categories } = useCachedItems(categoriesSource());
  const [category, setCategory] = useState("");
  const [stock, setStock] = useState<StockItem | null>(null);
  const [chosen, setChosen] = useState<{ stockCode: string; action: string } | null>(null);

  return (
    <Widget id={record.id} title="Corporate Actions" width={record.width} height={record.height} minWidth={790} minHeight={430}>
      <div className="kp-corporate" data-testid="corporate-actions">
        <div className="kp-corp-filters">
          <PickList
            label="Category"
            style={{ width: 180 }}
            placeholder="Filter: All News"
            value={category}
            options={[{ value: "all", label: "All News" }, ...categories.map((c: Category) => ({ value: c.type, label: c.label }))]}
            onChange={setCategory}
          />
          <SearchStockCode placeholder="Insert stock code" stockOnly selectProps={{ value: stock, onChange: (v) => setStock((v as StockItem | null) ?? null) }} />
          {stock && (
            <ButtonIcon aria-label="Clear stock" onClick={() => setStock(null)}>
              <Icon name="cross" size={14} />
            </ButtonIcon>
          )}
        </div>
        {/* Asked again when the local stock list changes, which names the companies. */}
        <ActionTable key={stocks.length} names={names} stock={stock?.value ?? ""} category={category} categories={categories} chosen={chosen} onChoose={setChosen} />
      </div>
    </Widget>
  );
}

function ActionTable(props: {
  names: ReadonlyMap<string, string>;
  stock: string;
  category: string;
  categories: readonly Category[];
  chosen: { stockCode: string; action: string } | null;
  onChoose(row: { stockCode: string; action: string } | null): void;
}) {
  const { names, stock, category, categories, chosen, onChoose } = props;
  const { data, loading } = useCommandData(() => getAllCorporateAction<AllActionsAnswer>());
  const all = useMemo(() => actionRows(data, names), [data, names]);
  const rows = useMemo(() => filterActionRows(all, stock, category), [all, stock, category]);
  const labels = useMemo(() => new Map(categories.map((c) => [c.type.toUpperCase(), c.label])), [categories]);
  const columns = useMemo<ColumnDef<ActionRow>[]>(
    () => [
      { accessorKey: "no", header: "No", size: 44, enableSorting: false },
      {
        accessorKey: "stockCode",
        header: "Code",
        size: 70,
        cell: ({ row }) => (
          <button type="button" className="kp-link-button" data-testid="corporate-action-code" onClick={() => onChoose({ stockCode: row.stockCode, action: row.action })}>
            {row.stockCode}
          </button>
        ),
      },
      { accessorKey: "companyName", header: "Company Name", size: 210 },
      { accessorKey: "action", header: "Corporate Action", size: 130, cell: ({ row }) => labels.get(row.action.toUpperCase()) ?? row.action },
    ],
    [labels, onChoose],
  );
  return (
    <div className="kp-corp-body">
      <div className="kp-corp-table" data-testid="corporate-actions-table" data-loading={loading || undefined} data-rows={rows.length}>
        <Table tableId="corporate-actions-table" columns={columns} data={rows} rowId="no" isLoading={loading && rows.length === 0} emptyText="No Data" />
      </div>
      {chosen && <CorporateNews stockCode={chosen.stockCode} action={chosen.action} onClose={() => onChoose(null)} />}
    </div>
  );
}
