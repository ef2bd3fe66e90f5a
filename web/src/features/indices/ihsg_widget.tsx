// IHSG: the composite index with its day's figures, the market's breadth and the totals per
// board; kept by stored layouts only.
import { useEffect } from "react";

import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useIhsgStore, type IndexMessage } from "../../context/stores/ihsg_store";
import { useStream } from "../../context/stores/use_stream";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { formatAsThousand, formatNumber } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import { changeColourOf, twoDecimals } from "./index_format";
import "./indices.css";

export const FULL_HEIGHT = 334;
export const SHORT_HEIGHT = 210;
export const BOARD_REFRESH_MS = 30_000;

const signed = (n: number) => `${n >= 0 ? "+" : ""}${twoDecimals(n)}`;

function load() {
  const store = useIhsgStore.getState();
  void store.fetchInitialData();
  void store.fetchIhsgBoard();
}

export default function IhsgWidget({ record }: WidgetComponentProps) {
  const data = useIhsgStore((s) => s.data);
  const boards = useIhsgStore((s) => s.boardData);
  const height = record.height || FULL_HEIGHT;

  useEffect(load, []);
  useStream<IndexMessage>("subscribe_indices", { indexName: "composite" }, (batch) => useIhsgStore.getState().applyIndexMessages(batch));
  // The server is back: everything again.
  useCoreEventLatest<unknown>("online-status", load);
  useEffect(() => {
    const timer = setInterval(() => {
      if (navigator.onLine) void useIhsgStore.getState().fetchIhsgBoard();
    }, BOARD_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  const full = height === FULL_HEIGHT;
  const toggle = () => useWidgetStore.getState().updateSize(full ? SHORT_HEIGHT : FULL_HEIGHT, 420, record.id);
  const rows = [boards.regular, boards.negotiated, boards.cash, { title: "Total", value: data.totalValue, volume: data.totalVolume, frequency: data.totalFreq }];

  return (
    <Widget id={record.id} title="IHSG" width={420} height={height} noResize>
      <div className="kp-ihsg" data-testid="ihsg-widget">
        <div className="kp-ihsg-top">
          <div>
            <div className="kp-ihsg-value" data-testid="ihsg-value" style={{ color: changeColourOf(data.change) }}>
              {twoDecimals(data.current)}
            </div>
            <div style={{ color: changeColourOf(data.change) }}>
              {signed(data.change)}({signed(data.changePercent)}%)
            </div>
          </div>
          <div className="kp-ihsg-figures">
            <span>PREV</span>
            <span>{twoDecimals(data.prev)}</span>
            <span>OPEN</span>
            <span style={{ color: getColorByDependency(data.open, data.prev) }}>{twoDecimals(data.open)}</span>
            <span>HIGH</span>
            <span style={{ color: getColorByDependency(data.high, data.prev) }}>{twoDecimals(data.high)}</span>
            <span>LOW</span>
            <span style={{ color: getColorByDependency(data.low, data.prev) }}>{twoDecimals(data.low)}</span>
          </div>
        </div>
        <div className="kp-ihsg-breadth">
          <span>
            <span className="kp-up">Incline </span>
            {data.inc}
          </span>
          <span>
            <span className="kp-down">Decline </span>
            {data.dec}
          </span>
          <span>
            <span style={{ color: "#F47D20" }}>Unchanged </span>
            {data.unch}
          </span>
          <span>
            <span>Untouched </span>
            {data.untd}
          </span>
        </div>
        {full && (
          <table className="kp-ihsg-table" data-testid="ihsg-boards">
            <thead>
              <tr>
                <th>Board</th>
                <th>Value</th>
                <th>Volume</th>
                <th>Freq</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((b) => (
                <tr key={b.title}>
                  <td>{b.title}</td>
                  <td>{formatNumber(b.value)}</td>
                  <td>{formatNumber(b.volume)}</td>
                  <td>{formatAsThousand(b.frequency) || "0"}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <button type="button" className="kp-ihsg-more" onClick={toggle}>
          {full ? "See Less" : "See More"}
        </button>
      </div>
    </Widget>
  );
}
