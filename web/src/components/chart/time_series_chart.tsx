import { useMemo } from "react";

import { Chart } from "./chart";
import { timeSeriesOption, type TimeSeriesProps } from "./chart_options";

export function TimeSeriesChart({ width, height, ...props }: TimeSeriesProps & { width?: number; height?: number }) {
  const { series, dataKey, dataset, showLegend, legendData } = props;
  const option = useMemo(
    () => timeSeriesOption({ series, dataKey, dataset, showLegend, legendData }),
    [series, dataKey, dataset, showLegend, legendData],
  );
  return <Chart option={option} width={width} style={height ? { height } : undefined} />;
}
