// Kovra+ Ideas: the broker's research posts, page by page, and its stock picks with their targets
// and live prices. The title bar's refresh sends "RefreshKovraIdeas" and "RefreshKovraPicks",
// which the two tabs follow in every window.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { RefreshButton } from "../../components/common/buttons";
import { LoadingSpinner } from "../../components/common/loading";
import { SafeHtml } from "../../components/common/safe_html";
import { TabCustom_default } from "../../components/common/tab_custom";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { useStreams } from "../../context/stores/use_stream";
import { getMarketinfoLatestpriceList, ideasNews, ideasStockPicks } from "../../libraries/commands.generated";
import { tell } from "../../libraries/core";
import { numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { toTitleCase } from "../../libraries/format";
import {
  actionSide,
  IDEAS_PAGE_SIZE,
  pageStart,
  PICK_COLOURS,
  pickSides,
  pickType,
  targetBelow,
  targetDateText,
  targetPctText,
  thumbnailOf,
  type IdeaPost,
  type StockPick,
} from "./ideas_rules";
import "./ideas.css";

const TABS = ["Ideas", "Kovra+ Picks"] as const;
const BOTTOM_SETTLE_MS = 200;

const openOrder = (side: "B" | "S", stockCode: string) =>
  updateActiveWidget({ id: side === "B" ? "stk-buy-order" : "stk-sell-order", data: { stockCode, ordPrice: 0 }, origin: "stk-ideas" });

function PostInFull({ post }: { post: IdeaPost }) {
  const code = post.quote?.[0]?.quoteCode ?? "";
  const slide = post.sliders?.[0]?.imageURL;
  return (
    <article className="kp-idea-full" data-testid="idea-full">
      <h3>{post.title}</h3>
      <div className="kp-idea-meta">{post.lastUpdateLabel}</div>
      <div className="kp-idea-actions">
        {(post.actions ?? []).map((a, i) => (
          <button
            key={i}
            type="button"
            onClick={() => {
              const side = actionSide(a.actionHandler);
              if (side && code) openOrder(side, code);
            }}
          >
            {toTitleCase(a.action)}
          </button>
        ))}
      </div>
      {slide && (
        <div className="kp-idea-slide">
          <img src={slide} alt="" />
          {post.subtitle?.trim() && <div className="kp-idea-subtitle">{post.subtitle}</div>}
        </div>
      )}
      {post.summary && <SafeHtml html={post.summary} className="kp-idea-summary" />}
      <div className="kp-idea-meta">
        <span style={{ color: post.like ? "#f58220" : undefined }}>♥</span> {post.totalLike ?? 0} · Simpan
      </div>
    </article>
  );
}

export function IdeasTab() {
  const [posts, setPosts] = useState<IdeaPost[]>([]);
  const [page, setPage] = useState(0);
  const [total, setTotal] = useState<number | null>(null);
  const [loading, setLoading] = useState(false);
  const [opened, setOpened] = useState<IdeaPost | null>(null);
  const generation = useRef(0);
  const settle = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const load = useCallback((n: number) => {
    const mine = generation.current;
    setLoading(true);
    ideasNews<{ data?: IdeaPost[]; totalData?: number }>(pageStart(n)).then(
      (answer) => {
        if (mine !== generation.current) return;
        const more = answer?.data ?? [];
        setPosts((p) => (n === 0 ? more : [...p, ...more]));
        setTotal(typeof answer?.totalData === "number" ? answer.totalData : null);
        setPage(n);
        setLoading(false);
      },
      (e: unknown) => {
        console.error("ideas_news", e);
        if (mine === generation.current) setLoading(false);
      },
    );
  }, []);
  const restart = useCallback(() => {
    generation.current += 1;
    setPosts([]);
    setOpened(null);
    load(0);
  }, [load]);
  useEffect(() => {
    restart();
    return () => clearTimeout(settle.current);
  }, [restart]);
  useCoreEventLatest("RefreshKovraIdeas", restart);

  const hasMore = total === null ? posts.length % IDEAS_PAGE_SIZE === 0 && posts.length > 0 : posts.length < total;
  const [first, ...rest] = posts;
  return (
    <div
      className="kp-ideas-list"
      data-testid="ideas-list"
      data-count={posts.length}
      onScroll={(e) => {
        const el = e.currentTarget;
        clearTimeout(settle.current);
        if (el.scrollHeight - el.scrollTop - el.clientHeight > 1) return;
        settle.current = setTimeout(() => {
          if (!loading && hasMore) load(page + 1);
        }, BOTTOM_SETTLE_MS);
      }}
    >
      {posts.length === 0 && !loading && <div className="kp-ideas-empty">No Data</div>}
      {first && <PostInFull post={first} />}
      {rest.map((p, i) => (
        <div key={p.id ?? i} className="kp-idea-item" data-testid="idea-item" onClick={() => setOpened(p)}>
          {thumbnailOf(p) && <img src={thumbnailOf(p)} alt="" />}
          <div>
            <div className="kp-idea-title">{p.title}</div>
            <div className="kp-idea-meta">{p.lastUpdateLabel}</div>
          </div>
        </div>
      ))}
      {loading && <LoadingSpinner size={24} />}
      {opened && (
        <div className="kp-idea-panel" onClick={() => setOpened(null)}>
          <div onClick={(e) => e.stopPropagation()}>
            <PostInFull post={opened} />
          </div>
        </div>
      )}
    </div>
  );
}

interface Price {
  last: number;
  prev: number;
  change: number;
}

function PriceLine({ price }: { price?: Price }) {
  if (!price) return <span>-</span>;
  const pct = price.prev ? ((price.last - price.prev) / price.prev) * 100 : 0;
  const tone = price.last > price.prev ? "kp-up" : price.last < price.prev ? "kp-down" : "";
  return (
    <span className={tone} data-testid="pick-price">
      {toThousandFormat(price.last)} {numberWithPlusOrMinusThousandFormat(price.change)} ({pct.toFixed(2)}%)
    </span>
  );
}

function PickTarget({ pick }: { pick: StockPick }) {
  const below = targetBelow(pick);
  return (
    <div>
      {below ? `${pick.note ?? ""} ${pick.stopLoss ?? ""}` : `Target Price ${pick.target ?? ""}`}{" "}
      <span className={below ? "kp-down" : "kp-up"}>{targetPctText(pick)}</span>
    </div>
  );
}

export function PicksTab() {
  const [picks, setPicks] = useState<StockPick[]>([]);
  const [prices, setPrices] = useState<Record<string, Price>>({});
  const [focused, setFocused] = useState(0);
  const [enlarged, setEnlarged] = useState<string | null>(null);

  const load = useCallback(() => {
    ideasStockPicks<{ data?: StockPick[] }>().then(
      (answer) => {
        const list = answer?.data ?? [];
        setPicks(list);
        setFocused(0);
        const codes = list.map((p) => p.code).filter(Boolean);
        if (!codes.length) return;
        getMarketinfoLatestpriceList<{ curMsgInfo?: Array<{ latestPrice?: Price & { secCode?: string } }> }>(codes).then(
          (a) => {
            const next: Record<string, Price> = {};
            for (const m of a?.curMsgInfo ?? []) {
              const p = m.latestPrice;
              if (p?.secCode) next[p.secCode] = { last: Number(p.last) || 0, prev: Number(p.prev) || 0, change: Number(p.change) || 0 };
            }
            setPrices((old) => ({ ...old, ...next }));
          },
          (e: unknown) => console.error("get_marketinfo_latestprice_list", e),
        );
      },
      (e: unknown) => console.error("ideas_stock_picks", e),
    );
  }, []);
  useEffect(() => load(), [load]);
  useCoreEventLatest("RefreshKovraPicks", load);

  const streams = useMemo(() => picks.filter((p) => p.code).map((p) => ({ stockCode: p.code })), [picks]);
  useStreams<{ seccode?: string; last?: number; prev?: number; change?: number }>("subscribe_lastprice", streams, (batch) => {
    setPrices((old) => {
      const next = { ...old };
      for (const m of batch) if (m.seccode) next[m.seccode] = { last: Number(m.last) || 0, prev: Number(m.prev) || 0, change: Number(m.change) || 0 };
      return next;
    });
  });

  const pick = picks[focused];
  return (
    <div className="kp-picks" data-testid="picks">
      <div className="kp-picks-list">
        {picks.length === 0 && <div className="kp-ideas-empty">No Data</div>}
        {picks.map((p, i) => (
          <div key={`${p.code}-${i}`} className="kp-pick-card" data-testid="pick-card" aria-selected={i === focused} onClick={() => setFocused(i)}>
            <div className="kp-pick-band" style={{ background: PICK_COLOURS[pickType(p)] ?? "#555" }}>
              {pickType(p)}
            </div>
            <div className="kp-pick-body">
              <b>{p.code}</b> <PriceLine price={prices[p.code]} />
              <div>
                {pickType(p)} {p.range}
              </div>
              <PickTarget pick={p} />
            </div>
          </div>
        ))}
      </div>
      {pick && (
        <div className="kp-pick-focus" data-testid="pick-focus">
          <h3>
            {pick.code} <PriceLine price={prices[pick.code]} />
          </h3>
          <div>
            {pickType(pick)} {pick.range}
          </div>
          <PickTarget pick={pick} />
          {pickType(pick) === "SELL" ? (
            <div>
              Return <span>{targetPctText(pick)}</span>
            </div>
          ) : (
            <div>
              Stop Loss {pick.stopLoss} ({pick.stopLossPct})
            </div>
          )}
          <div>
            {pick.note} {targetDateText(pick.targetDate)}
          </div>
          <div className="kp-idea-actions">
            {pickSides(pick).map((s) => (
              <button key={s} type="button" onClick={() => openOrder(s === "Buy" ? "B" : "S", pick.code)}>
                {s}
              </button>
            ))}
          </div>
          {pick.descImageUrl && <img className="kp-pick-image" src={pick.descImageUrl} alt="" onClick={() => setEnlarged(pick.descImageUrl ?? null)} />}
          {pick.description && <SafeHtml html={pick.description} className="kp-idea-summary" />}
        </div>
      )}
      {enlarged && (
        <div className="kp-idea-panel" onClick={() => setEnlarged(null)}>
          <img src={enlarged} alt="" style={{ maxWidth: "90%", maxHeight: "90%" }} />
        </div>
      )}
    </div>
  );
}

export default function IdeasWidget({ record }: WidgetComponentProps) {
  const [tab, setTab] = useState<(typeof TABS)[number]>("Ideas");
  return (
    <Widget
      id={record.id}
      title="Kovra+ Ideas"
      width={record.width}
      height={record.height}
      customHeaderRight={
        <RefreshButton
          title="Refresh"
          onClick={() => {
            tell("RefreshKovraIdeas");
            tell("RefreshKovraPicks");
          }}
        />
      }
    >
      <div className="kp-ideas" data-testid="ideas">
        <div role="tablist" style={{ display: "flex", borderBottom: "1px solid #2c2c2c" }}>
          {TABS.map((t) => (
            <TabCustom_default key={t} selected={tab === t} onClick={() => setTab(t)}>
              {t}
            </TabCustom_default>
          ))}
        </div>
        {tab === "Ideas" ? <IdeasTab /> : <PicksTab />}
      </div>
    </Widget>
  );
}
