// Company Detail: a listed company's background, its holders with their shares, the holdings of its
// board and the board by position.
import { toast } from "sonner";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { SafeHtml } from "../../components/common/safe_html";
import type { StockItem } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { formatNumber } from "../../libraries/format";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { boardHoldingRows, boardRows, shareholderRows, type HolderRow } from "./profile_rules";
import { fetchNewsEngine, fetchProfile } from "./statistics_loaders";
import "./research.css";

/** The broker's own listed stock, shown until the user chooses one. */
const DEFAULT_STOCK_CODE = "BBCA";

async function loadCompany(stockCode: string) {
  const profile = await fetchProfile(stockCode);
  if (profile.status !== 0) {
    toast.error(profile.message || "Data not found");
    return null;
  }
  const { outshared } = await fetchNewsEngine(stockCode);
  const d = profile.data;
  return {
    name: d.name,
    description: d.description,
    holders: shareholderRows(d.shareHolders ?? [], outshared),
    board: boardHoldingRows(d.directors ?? [], d.commissioners ?? [], d.shareHolders ?? [], outshared),
    positions: boardRows(d.directors ?? [], d.commissioners ?? []),
  };
}

function Holdings({ rows, testId }: { rows: HolderRow[]; testId: string }) {
  return (
    <table className="kp-ks-table kp-profile-table" data-testid={testId}>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i}>
            <th>{r.name}</th>
            <td>{formatNumber(r.shares)}</td>
            <td>{r.percent.toFixed(2)}%</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export default function CompanyDetailWidget({ record }: WidgetComponentProps) {
  const saved = (record.item_data as { stockcode?: unknown } | null)?.stockcode;
  const stockCode = typeof saved === "string" && saved ? saved : DEFAULT_STOCK_CODE;
  const { data, error, loading, retry } = useCommandData(() => loadCompany(stockCode), stockCode);
  return (
    <Widget id={record.id} title="Company Detail" width={record.width || 762} height={record.height || 350}>
      <div className="kp-fin-like" data-testid="company-detail">
        <div className="kp-company-bar">
          <div className="kp-company-search">
            <SearchStockCode
              stockOnly
              placeholder={DEFAULT_STOCK_CODE}
              selectProps={{
                defaultInputValue: stockCode,
                onChange: (value) => {
                  const code = ((Array.isArray(value) ? value[0] : value) as StockItem | null)?.value;
                  if (code && code !== stockCode) useWidgetStore.getState().updateItemData({ stockcode: code }, record.id);
                },
              }}
            />
          </div>
          <b data-testid="company-name">{data?.name ?? ""}</b>
        </div>
        <div className="kp-ks">
          <DataStateWrapper loading={loading} error={error} isEmpty={!data} emptyMessage="No profile data available" onRetry={retry}>
            {data && (
              <>
                <div className="kp-ks-group">
                  <div className="kp-ks-head">Company Background</div>
                  <SafeHtml className="kp-profile-text" html={data.description} />
                </div>
                <div className="kp-ks-group">
                  <div className="kp-ks-head">Shareholders</div>
                  <Holdings rows={data.holders} testId="company-holders" />
                </div>
                <div className="kp-ks-group">
                  <div className="kp-ks-head">Commissioners and Directors</div>
                  <Holdings rows={data.board} testId="company-board-holdings" />
                </div>
                <div className="kp-ks-group">
                  <div className="kp-ks-head">Board Of Directors</div>
                  <table className="kp-ks-table kp-profile-table" data-testid="company-board">
                    <tbody>
                      {data.positions.map((p) => (
                        <tr key={p.position}>
                          <th>{p.position}</th>
                          <td>{p.names.length > 1 ? <ul>{p.names.map((n, i) => <li key={i}>{n}</li>)}</ul> : p.names[0]}</td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              </>
            )}
          </DataStateWrapper>
        </div>
      </div>
    </Widget>
  );
}
