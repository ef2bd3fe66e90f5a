// The general chart: an ECharts instance in a container, given an option object. The option is
// applied without merging unless its settings say otherwise; a change of `animationKey` clears the
// chart first so it animates again.
import * as echarts from "echarts";
import { useEffect, useRef, type CSSProperties } from "react";

export type ChartOption = echarts.EChartsOption & { useDirtyRect?: boolean };

export interface ChartProps {
  className?: string;
  option: ChartOption;
  style?: CSSProperties;
  settings?: echarts.SetOptionOpts;
  loading?: boolean;
  theme?: string | object;
  width?: number;
  animationKey?: unknown;
  /** After each option is applied (and with null when the chart goes): what draws beside it reads the instance. */
  onDrawn?(chart: echarts.ECharts | null): void;
}

const RESIZE_DEBOUNCE_MS = 25;

/**
 * For a chart whose option changes with a live stream: only the series are replaced, so the
 * components (axes, tooltip) are kept. Without merging, ECharts builds them anew on each change,
 * and a new tooltip reads the chart's offset, a forced layout of the whole page.
 */
export const LIVE_CHART_SETTINGS: echarts.SetOptionOpts = { notMerge: false, replaceMerge: ["series"] };

export function Chart({ className, option, style, settings, loading = false, theme, width = 300, animationKey, onDrawn }: ChartProps) {
  const container = useRef<HTMLDivElement>(null);
  const chart = useRef<echarts.ECharts | null>(null);
  const lastKey = useRef(animationKey);
  const applied = useRef<ChartOption | null>(null);
  const latest = useRef({ option, settings, onDrawn });
  latest.current = { option, settings, onDrawn };

  useEffect(() => {
    const el = container.current;
    if (!el) return;
    const { useDirtyRect, ...rest } = latest.current.option;
    const instance = echarts.init(el, theme as string | undefined, { width, useDirtyRect: useDirtyRect !== false });
    chart.current = instance;
    instance.setOption(rest, { notMerge: true, ...latest.current.settings });
    applied.current = latest.current.option;
    latest.current.onDrawn?.(instance);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            clearTimeout(timer);
            timer = setTimeout(() => {
              instance.resize({ animation: { duration: 0 } });
              latest.current.onDrawn?.(instance);
            }, RESIZE_DEBOUNCE_MS);
          });
    observer?.observe(el);
    return () => {
      clearTimeout(timer);
      observer?.disconnect();
      instance.dispose();
      chart.current = null;
      latest.current.onDrawn?.(null);
    };
  }, [theme, width]);

  useEffect(() => {
    const instance = chart.current;
    if (!instance) return;
    if (applied.current === option && lastKey.current === animationKey) return;
    applied.current = option;
    if (lastKey.current !== animationKey) {
      lastKey.current = animationKey;
      instance.clear();
    }
    const { useDirtyRect: _ignored, ...rest } = option;
    void _ignored;
    instance.setOption(rest, { notMerge: true, ...settings });
    latest.current.onDrawn?.(instance);
  }, [option, settings, animationKey]);

  useEffect(() => {
    const instance = chart.current;
    if (!instance) return;
    if (loading) instance.showLoading();
    else instance.hideLoading();
  }, [loading, theme, width]);

  return <div ref={container} className={className} style={{ width: "100%", height: "100%", ...style }} />;
}
