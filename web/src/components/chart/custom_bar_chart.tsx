import { useEffect, useMemo, useRef, useState } from "react";

import { Chart } from "./chart";
import { foreignDomesticOption, type ForeignDomesticValues } from "./chart_options";

/** The foreign and domestic bar chart: 80 px high, as wide as its container. */
export function CustomBarChart(values: ForeignDomesticValues) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(300);
  useEffect(() => {
    if (box.current?.clientWidth) setWidth(box.current.clientWidth);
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
