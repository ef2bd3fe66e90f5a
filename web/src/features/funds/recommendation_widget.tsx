// Mutual Fund Recommendations: the service's recommended funds joined with the catalogue, each with
// its reason.
import { useEffect, useMemo, useState } from "react";

import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import type { SortingState } from "../../context/stores/table_state_store";
import { getMutualRecommendation } from "../../libraries/commands.generated";
import { capitalised, fundAum, fundNav, fundPercent, percentClass } from "./fund_format";
import { FundLogo, openProductDetail } from "./fund_parts";
import { fundById, useMutualFundStore, type Fund } from "./fund_store";

const ID = "mtl-mutual-funds-recommendation";

interface Recommendation {
  productId: string;
  displayName: string;
  productCategory: string;
  descriptionHeading: string;
  description: string;
}

export interface RecommendationRow {
  id: string;
  fundName: string;
  fundLogo: unknown;
  type: string;
  nav: unknown;
  returnOneYear: unknown;
  aum: unknown;
  sharpeRatio: unknown;
  descriptionHeading: string;
  description: string;
}

/** The answer's entries whose fund the catalogue holds, with the catalogue's figures. */
export function recommendationRows(entries: readonly Recommendation[], funds: readonly Fund[]): RecommendationRow[] {
  return entries.flatMap((e) => {
    const f = fundById(funds, e.productId);
    if (!f) return [];
    return [
      {
        id: e.productId,
        fundName: e.displayName,
        fundLogo: f.miLogo,
        type: e.productCategory,
        nav: f.nav,
        returnOneYear: f.perf1y,
        aum: f.aum,
        sharpeRatio: f.sharpe1y,
        descriptionHeading: e.descriptionHeading,
        description: e.description,
      },
    ];
  });
}

export default function RecommendationWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const [entries, setEntries] = useState<Recommendation[] | null>(null);
  const [sorting, setSorting] = useState<SortingState>([]);
  useEffect(() => {
    console.info("Getting Mutual Fund Recomendation");
    getMutualRecommendation<{ data?: Recommendation[] | null }>()
      .then((a) => setEntries(a?.data ?? []))
      .catch((e) => console.error(e, "Failed invoke get mutual recommendation"));
  }, []);
  const rows = useMemo(() => recommendationRows(entries ?? [], funds), [entries, funds]);
  const columns = useMemo<ColumnDef<RecommendationRow>[]>(
    () => [
      {
        enableSorting: true, accessorKey: "fundName",
        header: "Fund Name",
        size: 300,
        cell: ({ row }) => (
          <button type="button" className="kp-fund-name" onClick={() => openProductDetail(row.id, ID)}>
            <FundLogo url={row.fundLogo} />
            <span>{capitalised(row.fundName)}</span>
          </button>
        ),
      },
      { enableSorting: true, accessorKey: "type", header: "Type", size: 120 },
      { enableSorting: true, accessorKey: "nav", header: "Nav", size: 80, className: "kp-num", cell: ({ value }) => fundNav(value) },
      {
        enableSorting: true, accessorKey: "returnOneYear",
        header: "Return 1Y",
        size: 80,
        className: "kp-num",
        cell: ({ value }) => <span className={percentClass(value)}>{fundPercent(value)}</span>,
      },
      { enableSorting: true, accessorKey: "aum", header: "Aum", size: 100, className: "kp-num", cell: ({ value }) => fundAum(value) },
      {
        enableSorting: true, accessorKey: "description",
        header: "Reason",
        size: 300,
        cell: ({ row }) => (
          <span title={row.description}>
            <strong>{row.descriptionHeading}</strong> {row.description}
          </span>
        ),
      },
      {
        id: "action",
        header: "Action",
        size: 60,
        enableSorting: false,
        cell: ({ row }) => (
          <button type="button" className="kp-fund-button green" onClick={() => updateActiveWidget({ id: "mtl-buy-order", data: { product: row.id }, replace: true, origin: ID })}>
            BUY
          </button>
        ),
      },
    ],
    [],
  );
  return (
    <Widget id={record.id} title="Mutual Fund Recommendations" width={record.width} height={record.height} minWidth={600} minHeight={250}>
      <div className="kp-funds" data-testid="fund-recommendations" data-count={rows.length}>
        <Table
          tableId="mtl-recommendation-table"
          columns={columns}
          data={rows}
          rowId="id"
          sorting={sorting}
          setSorting={setSorting}
          emptyText={rows.length === 0 ? "Loading" : "Empty Data"}
        />
      </div>
    </Widget>
  );
}
