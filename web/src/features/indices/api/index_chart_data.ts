// An index's chart points: `get_index_chart_data`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getIndexChartData = <T = unknown>(params: { symbol: string; resolution: string; from: number; to: number }) => invokePending<T>("get_index_chart_data", params);
