import { useEffect, useMemo, useRef, useState } from "react";

import { Chart } from "./chart";
import { foreignDomesticOption, type ForeignDomesticValues } from "./chart_options";

/** The foreign and domestic bar chart: 80 px high, as wide as its container. */
export function CustomBarChart(values: ForeignDomesticValues) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(300);
  // The chart is drawn at the container's width and follows it when the container changes size.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      if (el.clientWidth) setWidth(el.clientWidth);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const { FBuyValue, FSellValue, DBuyValue, DSellValue } = values;
  const option = useMemo(
    () => foreignDomesticOption({ FBuyValue, FSellValue, DBuyValue, DSellValue }, width),
    [FBuyValue, FSellValue, DBuyValue, DSellValue, width],
  );
  return (
    <div ref={box} style={{ width: "100%", height: 80 }}>
      <Chart option={option} width={width} style={{ height: 80 }} />
    </div>
  );
}
