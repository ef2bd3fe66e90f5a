// Index: the domestic indices with the composite's chart, and the world indices, currencies and
// commodities, one tab at a time.
import { lazy, Suspense, useState } from "react";

import { TabCustom_default } from "../../components/common/tab_custom";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useIndexDomesticStore } from "./index_domestic_store";
import { WORLD_LISTS } from "./quote_stores";
import "./indices.css";

const DomesticTab = lazy(() => import("./domestic_tab"));
const WorldTab = lazy(() => import("./world_tabs"));

const TABS = [
  { id: "domestic", label: "Domestic" },
  { id: "global", label: "Global" },
  { id: "currency", label: "Currencies" },
  { id: "commodity", label: "Commodities" },
] as const;
type TabId = (typeof TABS)[number]["id"];

/** Closing the widget empties its four stores, so the next one loads afresh. */
export function clearIndexStores(): void {
  void useIndexDomesticStore.getState().clearIndexDomestic();
  for (const list of Object.values(WORLD_LISTS)) list.read().clear();
}

export default function IndexWidget({ record }: WidgetComponentProps) {
  const [tab, setTab] = useState<TabId>("domestic");
  return (
    <Widget
      id={record.id}
      title="Index"
      width={record.width || 364}
      height={record.height || 560}
      minWidth={364}
      minHeight={230}
      resizeHandles={["n", "s"]}
      onCloseWidget={clearIndexStores}
    >
      <div className="kp-index" data-testid="index-widget">
        <div className="kp-index-tabs" role="tablist">
          {TABS.map((t) => (
            <TabCustom_default key={t.id} selected={tab === t.id} onClick={() => setTab(t.id)}>
              {t.label}
            </TabCustom_default>
          ))}
        </div>
        <div className="kp-index-body">
          <Suspense fallback={<div className="kp-index-state">Loading...</div>}>
            {tab === "domestic" ? <DomesticTab widgetId={record.id} /> : <WorldTab key={tab} kind={tab} />}
          </Suspense>
        </div>
      </div>
    </Widget>
  );
}
