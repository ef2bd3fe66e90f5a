// Calendar: the month's corporate actions as markers on the days with the chosen day's (or the
// month's) events beside them, or, in grid view, one category's actions over the last year as a
// table. Every choice is kept on the widget.
import { useMemo, useState } from "react";

import { Icon } from "../../components/common/icons";
import { Popover } from "../../components/common/overlays";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { Calendar } from "../../components/pickers/calendar";
import { addMonths } from "../../components/pickers/date_rules";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { exchangeToday, isoDay } from "../../libraries/exchange_day";
import { categoriesSource, monthSource, rangeSource, useCachedItems } from "./corporate_action_loader";
import {
  EVENT_TYPES,
  OTHER_HEADERS,
  calendarEvents,
  dayMarkers,
  dayMonth,
  eventDetail,
  gridColumns,
  gridRecords,
  groupEvents,
  monthKey,
  MONTH_NAMES,
  monthTitle,
  otherRows,
  shownEvents,
  stageLabel,
  type ActionRecord,
} from "./corporate_events";
import "./corporate.css";

export interface CalendarItemData {
  viewMonth: number;
  viewYear: number;
  selectedDate: string | null;
  filter: string;
  viewMode: "list" | "grid";
}

/** The widget's saved choices, the exchange's month where none are saved. */
export function calendarData(saved: unknown, today: Date): CalendarItemData {
  let value = saved;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  const s = (value && typeof value === "object" ? value : {}) as Partial<CalendarItemData>;
  const month = Number.isInteger(s.viewMonth) && s.viewMonth! >= 0 && s.viewMonth! <= 11 ? s.viewMonth! : today.getMonth();
  const year = Number.isInteger(s.viewYear) ? s.viewYear! : today.getFullYear();
  return {
    viewMonth: month,
    viewYear: year,
    selectedDate: typeof s.selectedDate === "string" ? s.selectedDate : null,
    filter: typeof s.filter === "string" ? s.filter : "",
    viewMode: s.viewMode === "grid" ? "grid" : "list",
  };
}

/** The month moved by `months`; a chosen day outside the new month is let go. */
export function movedMonth(data: CalendarItemData, months: number): CalendarItemData {
  const d = new Date(data.viewYear, data.viewMonth + months, 1);
  const key = monthKey(d.getFullYear(), d.getMonth());
  return { ...data, viewMonth: d.getMonth(), viewYear: d.getFullYear(), selectedDate: data.selectedDate?.startsWith(`${key}-`) ? data.selectedDate : null };
}

/** A click on a day chooses it; a second click lets it go. */
export const clickedDay = (data: CalendarItemData, day: string): CalendarItemData => ({ ...data, selectedDate: data.selectedDate === day ? null : day });

export default function CalendarWidget({ record }: WidgetComponentProps) {
  const today = useMemo(() => exchangeToday(), []);
  const data = calendarData(record.item_data, today);
  const save = (next: CalendarItemData) => useWidgetStore.getState().updateItemData(next, record.id);
  const { items: categories } = useCachedItems(categoriesSource());
  // Grid view has no "All": the first category stands for it.
  const gridType = data.filter || categories[0]?.type || "";

  return (
    <Widget id={record.id} title="Calendar" width={record.width} height={record.height} minWidth={762} minHeight={408}>
      <div className="kp-corporate kp-corp-calendar" data-testid="corporate-calendar" data-view={data.viewMode}>
        <div className="kp-corp-toolbar">
          <div className="kp-corp-toggle" role="tablist" aria-label="View">
            {(["list", "grid"] as const).map((mode) => (
              <button key={mode} type="button" role="tab" aria-selected={data.viewMode === mode} onClick={() => save({ ...data, viewMode: mode })}>
                {mode === "list" ? "List view" : "Grid view"}
              </button>
            ))}
          </div>
        </div>
        <div className="kp-corp-tabs" role="tablist" aria-label="Category">
          {data.viewMode === "list" && (
            <TabCustom_default selected={data.filter === ""} onClick={() => save({ ...data, filter: "" })}>
              All
            </TabCustom_default>
          )}
          {categories.map((c) => (
            <TabCustom_default
              key={c.type}
              selected={data.viewMode === "list" ? data.filter === c.type : gridType === c.type}
              onClick={() => save({ ...data, filter: c.type })}
            >
              {c.label}
            </TabCustom_default>
          ))}
        </div>
        {data.viewMode === "list" ? (
          <ListView data={data} save={save} />
        ) : (
          <GridView type={gridType} label={categories.find((c) => c.type === gridType)?.label ?? gridType} today={today} />
        )}
      </div>
    </Widget>
  );
}

function ListView({ data, save }: { data: CalendarItemData; save(next: CalendarItemData): void }) {
  const { items, loading } = useCachedItems(monthSource(data.filter, data.viewYear, data.viewMonth));
  const events = useMemo(() => calendarEvents(items), [items]);
  const month = monthKey(data.viewYear, data.viewMonth);
  const inMonth = useMemo(() => events.filter((e) => e.date.startsWith(`${month}-`)), [events, month]);
  const groups = groupEvents(shownEvents(inMonth, month, data.selectedDate), !data.selectedDate);
  const [picking, setPicking] = useState(false);

  return (
    <div className="kp-corp-list-view">
      <div className="kp-corp-month">
        <div className="kp-corp-month-controls">
          <button type="button" className="kp-corp-nav" aria-label="Previous year" onClick={() => save(movedMonth(data, -12))}>
            <Icon name="chevron-double-left" size={14} />
          </button>
          <button type="button" className="kp-corp-nav" aria-label="Previous month" onClick={() => save(movedMonth(data, -1))}>
            <Icon name="chevron-left" size={14} />
          </button>
          <Popover
            open={picking}
            onOpenChange={setPicking}
            label="Month"
            trigger={
              <button type="button" className="kp-corp-month-title" data-testid="calendar-month">
                {monthTitle(data.viewYear, data.viewMonth)}
              </button>
            }
          >
            <div className="kp-corp-month-picker">
              {MONTH_NAMES.map((name, i) => (
                <button
                  key={name}
                  type="button"
                  aria-pressed={i === data.viewMonth}
                  onClick={() => {
                    save(movedMonth(data, i - data.viewMonth));
                    setPicking(false);
                  }}
                >
                  {name.slice(0, 3)}
                </button>
              ))}
            </div>
          </Popover>
          <button type="button" className="kp-corp-nav" aria-label="Next month" onClick={() => save(movedMonth(data, 1))}>
            <Icon name="chevron-right" size={14} />
          </button>
          <button type="button" className="kp-corp-nav" aria-label="Next year" onClick={() => save(movedMonth(data, 12))}>
            <Icon name="chevron-double-right" size={14} />
          </button>
        </div>
        <Calendar
          month={new Date(data.viewYear, data.viewMonth, 1)}
          selectedDate={data.selectedDate ?? undefined}
          markers={dayMarkers(inMonth)}
          onSelectDate={(day) => {
            // A day of the next or last month moves there first.
            if (!day.startsWith(`${month}-`)) {
              const [y, m] = day.split("-").map(Number);
              save({ ...data, viewYear: y, viewMonth: m - 1, selectedDate: day });
            } else save(clickedDay(data, day));
          }}
        />
        <div className="kp-corp-legend" aria-label="Legend">
          {EVENT_TYPES.map((t) => (
            <span key={t.type}>
              <span className="kp-dot" style={{ background: t.color }} />
              {t.label}
            </span>
          ))}
        </div>
      </div>
      <div className="kp-corp-events" data-testid="calendar-events" data-loading={loading || undefined} data-day={data.selectedDate ?? undefined}>
        {groups.length === 0 && !loading && <div className="kp-corp-empty">No events</div>}
        {groups.map((g) => (
          <section key={g.type} className="kp-corp-group">
            <h4 style={{ color: g.color }}>{g.label}</h4>
            {g.events.map((e) => (
              <div key={e.id} className="kp-corp-event" data-testid="calendar-event" data-date={e.date} data-type={e.type} data-stock={e.stock}>
                <span className="kp-corp-event-date">{dayMonth(e.date)}</span>
                <span className="kp-corp-event-stock">{e.stock}</span>
                <span className="kp-corp-event-detail">{eventDetail(e)}</span>
                <span className="kp-corp-event-stage">{stageLabel(e)}</span>
              </div>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}

function GridView({ type, label, today }: { type: string; label: string; today: Date }) {
  // One year back to one month ahead of the exchange's day.
  const start = isoDay(addMonths(today, -12));
  const end = isoDay(addMonths(today, 1));
  const { items, loading } = useCachedItems(type ? rangeSource(type, start, end) : null);
  const known = gridColumns(type);
  const columns = useMemo<ColumnDef<Record<string, string>>[]>(() => {
    const headers = known ? known.map((c) => c.header) : OTHER_HEADERS;
    return headers.map((header, i) => ({ id: `c${i}`, accessorKey: `c${i}`, header, enableSorting: false, size: i === 0 ? 80 : 100 }));
  }, [known]);
  const rows = useMemo(() => {
    if (known) return gridRecords(items, type).map((r: ActionRecord) => Object.fromEntries(known.map((c, i) => [`c${i}`, c.cell(r)])));
    return otherRows(items, type, label).map((r) => ({ c0: r.symbol, c1: r.action, c2: r.event, c3: r.date, c4: r.detail }));
  }, [items, type, known, label]);
  return (
    <div className="kp-corp-grid" data-testid="calendar-grid" data-type={type} data-loading={loading || undefined}>
      <Table tableId={`corporate-calendar-${type || "none"}`} columns={columns} data={rows} isLoading={loading && rows.length === 0} emptyText="Tidak Ada Data" />
    </div>
  );
}
