import { useMemo } from "react";

import { Chart } from "./chart";
import { timeSeriesOption, type TimeSeriesProps } from "./chart_options";

export function TimeSeriesChart({ width, height, ...props }: TimeSeriesProps & { width?: number; height?: number }) {
  const { series, dataKey, dataset, showLegend, legendData, scale } = props;
  const option = useMemo(
    () => timeSeriesOption({ series, dataKey, dataset, showLegend, legendData, scale }),
    [series, dataKey, dataset, showLegend, legendData, scale],
  );
  return <Chart option={option} width={width} style={height ? { height } : undefined} />;
}
