// Option builders of the page's chart kinds: the time-series line chart and the foreign and
// domestic bar chart. Pure, so their layout rules are tested without drawing.
import type { EChartsOption } from "echarts";

import { formatNumber, toThousandFormat } from "../../libraries/format";

export const LINE_COLOURS = ["#F47D20", "#00A807", "#71ACEA"] as const;

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "DD-MMM-YYYY" */
export function formatChartDate(value: number | string | Date): string {
  const d = new Date(value);
  return `${String(d.getDate()).padStart(2, "0")}-${MONTHS[d.getMonth()]}-${d.getFullYear()}`;
}

export interface TimeSeriesProps {
  /** Keys of the dataset rows drawn as lines; every key but `dataKey` when missing. */
  series?: string[];
  dataKey: string;
  dataset: Array<Record<string, unknown>>;
  showLegend?: boolean;
  legendData?: string[];
  /** The value axis spans the data rather than starting at zero. */
  scale?: boolean;
}

interface TooltipPoint {
  marker?: string;
  seriesName?: string;
  value?: unknown;
}

/** The hovered date, then one line per series with its value in thousand format. */
export function timeSeriesTooltip(points: TooltipPoint[]): string {
  const list = Array.isArray(points) ? points : [points];
  const first = list[0]?.value;
  const date = Array.isArray(first) ? formatChartDate(first[0] as number) : "";
  const lines = list.map((p) => {
    const v = Array.isArray(p.value) ? p.value[1] : p.value;
    return `${p.marker ?? ""}${escapeHtml(p.seriesName ?? "")}: ${toThousandFormat(Number(v))}`;
  });
  return [date, ...lines].join("<br/>");
}

const escapeHtml = (text: string) =>
  text.replace(/[<>&"']/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;", "'": "&#39;" })[c]!);

export function timeSeriesOption({ series, dataKey, dataset, showLegend = false, legendData, scale = false }: TimeSeriesProps): EChartsOption {
  const keys = series ?? Object.keys(dataset[0] ?? {}).filter((k) => k !== dataKey);
  const names = legendData ?? keys;
  const axisLabel = { color: "#FFFFFF", fontSize: 12 };
  return {
    color: [...LINE_COLOURS],
    grid: { left: 70, right: 16, top: showLegend ? 32 : 16, bottom: 32 },
    legend: showLegend ? { show: true, left: 0, top: 0, icon: "rect", data: names, textStyle: axisLabel } : { show: false },
    tooltip: {
      trigger: "axis",
      valueFormatter: (v) => toThousandFormat(Number(v)),
      formatter: (params: unknown) => timeSeriesTooltip(params as TooltipPoint[]),
    },
    xAxis: {
      type: "time",
      splitNumber: 10,
      axisLine: { lineStyle: { color: "#FFFFFF" } },
      axisLabel: { ...axisLabel, formatter: (v: number) => formatChartDate(v) },
    },
    yAxis: {
      type: "value",
      scale,
      axisLine: { show: true, lineStyle: { color: "#FFFFFF" } },
      axisLabel: { ...axisLabel, formatter: (v: number) => formatNumber(v, 2) },
    },
    series: keys.map((key, i) => ({
      type: "line",
      name: names[i] ?? key,
      showSymbol: false,
      data: dataset.map((row) => [row[dataKey], row[key]]),
    })),
  } as EChartsOption;
}

export interface ForeignDomesticValues {
  FBuyValue: number;
  FSellValue: number;
  DBuyValue: number;
  DSellValue: number;
}

// Pixels beside the plot for a bar's label, at either side.
const LABEL_ROOM = 44;

export const BAR_COLOURS = { foreignSell: "#904888", foreignBuy: "#C892C2", domesticSell: "#0A8DFF", domesticBuy: "#A4CEF4" };

/**
 * Two stacked bars (foreign, domestic), sells to the left and buys to the right, on an axis of
 * 1.2 times the largest amount either way. Sell amounts come negative and are labelled positive;
 * a zero amount's label is moved (sell by -20 px, buy by the chart width minus 100 px) so it stays readable.
 */
export function foreignDomesticOption(values: ForeignDomesticValues, chartWidth: number): EChartsOption {
  const { FBuyValue, FSellValue, DBuyValue, DSellValue } = values;
  const largest = Math.max(Math.abs(FBuyValue), Math.abs(FSellValue), Math.abs(DBuyValue), Math.abs(DSellValue));
  const bound = largest === 0 ? 1 : largest * 1.2;
  const bar = (name: string, value: number, colour: string, row: number, sell: boolean) => {
    const data: Array<number | string> = row === 0 ? [value, "-"] : ["-", value];
    return {
      type: "bar",
      stack: "total",
      barWidth: 30,
      name,
      itemStyle: { color: colour },
      label: {
        show: true,
        position: sell ? "left" : "right",
        offset: value === 0 ? [sell ? -20 : chartWidth - 100, 0] : [0, 0],
        formatter: () => `{name|${name}}\n{amount|${formatNumber(Math.abs(value), 2)}}`,
        rich: { name: { color: colour, fontSize: 11 }, amount: { color: "#FFFFFF", fontSize: 11 } },
      },
      data,
    };
  };
  return {
    // Room at either side for the label of the largest bar, which ends near the edge of the axis:
    // a widget of 400 px cut "302,21B" to "2,21B".
    grid: { left: LABEL_ROOM, right: LABEL_ROOM, top: 4, bottom: 4, containLabel: false },
    xAxis: { type: "value", min: -bound, max: bound, show: false },
    yAxis: { type: "category", data: ["Foreign", "Domestic"], show: false },
    series: [
      bar("F Sell", FSellValue, BAR_COLOURS.foreignSell, 0, true),
      bar("F Buy", FBuyValue, BAR_COLOURS.foreignBuy, 0, false),
      bar("D Sell", DSellValue, BAR_COLOURS.domesticSell, 1, true),
      bar("D Buy", DBuyValue, BAR_COLOURS.domesticBuy, 1, false),
    ],
  } as EChartsOption;
}
