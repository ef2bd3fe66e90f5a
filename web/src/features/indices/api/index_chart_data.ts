// An index's chart points: `get_index_chart_data`.
import { invoke } from "../../../libraries/core";

export const getIndexChartData = <T = unknown>(params: { symbol: string; resolution: string; from: number; to: number }) => invoke<T>("get_index_chart_data", params);
