// Badges beside a stock code: special notations, suspension, acceleration board, margin, sharia
// and a pending corporate action, each with its explanation on hover or focus.
import { useState } from "react";

import { useStockInit } from "../../context/stores/stock_init_store";
import {
  useCorpActionStockListStore,
  useSuspendStockListStore,
  useSyariahStockListStore,
} from "../../context/stores/stock_list_stores";
import { notationLetters, stockBadges, type Badge, type BadgeOptions } from "./badge_rules";
import "./badges.css";

function BadgeView({ badge }: { badge: Badge }) {
  const [open, setOpen] = useState(false);
  const size = badge.kind === "corpAction" || (badge.kind === "notation" && badge.text === "!") ? 18 : undefined;
  return (
    <span
      className="kp-badge-anchor"
      tabIndex={0}
      data-badge={badge.kind}
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={() => setOpen(false)}
    >
      {badge.kind === "suspended" ? (
        <span className="kp-badge-suspend" style={{ color: badge.color }} aria-label="Suspended">
          ⚠
        </span>
      ) : (
        <span
          className="kp-badge"
          style={{ background: badge.color, color: badge.kind === "notation" ? "#000" : "#fff", width: size, height: size }}
        >
          {badge.text}
        </span>
      )}
      {open && (
        <span role="tooltip" className="kp-badge-tooltip">
          {badge.heading && <strong>{badge.heading}</strong>}
          {badge.notations?.map((n) => (
            <span key={n.key} className="kp-notation-line">
              <span className="kp-notation-letter">{n.key}</span>
              <span>{n.description}</span>
            </span>
          ))}
          {badge.lines.map((l, i) => (
            <span key={i} className="kp-badge-line">
              {l}
            </span>
          ))}
        </span>
      )}
    </span>
  );
}

export interface StockBadgesProps extends BadgeOptions {
  stockCode: string;
  className?: string;
}

function useListFlags(stockCode: string) {
  const isSuspended = useSuspendStockListStore((s) => s.suspendStocks.includes(stockCode));
  const isSyariah = useSyariahStockListStore((s) => s.syariahStocks.includes(stockCode));
  const corpActionType = useCorpActionStockListStore((s) => (stockCode ? s.stocks[stockCode.toUpperCase()] : undefined));
  return { isSuspended, isSyariah, corpActionType };
}

/** Looks the stock's notation, board and margin flag up in the stock list. */
export function NotationAccelerationWidget({ stockCode, isAccellrt = false, className, ...options }: StockBadgesProps & { isAccellrt?: boolean }) {
  const item = useStockInit((s) => s.remappedStockItem.find((i) => i.value === stockCode));
  const flags = useListFlags(stockCode);
  const badges = stockBadges(
    {
      code: stockCode,
      notationCode: item?.notationCode ?? [],
      isAccellrt: isAccellrt || !!item?.isAccellrt,
      isMargin: !!item?.isMargin,
      ...flags,
    },
    options,
  );
  if (badges.length === 0) return null;
  return (
    <span className={["kp-badges", className].filter(Boolean).join(" ")}>
      {badges.map((b) => (
        <BadgeView key={b.kind} badge={b} />
      ))}
    </span>
  );
}

/** Given the notation and board; for long lists. Its badges align to the right. */
export function NotationAccelerationWithoutFetchWidget({
  stockCode,
  notation,
  isAccellrt = false,
  isMargin = false,
  className,
  ...options
}: StockBadgesProps & { notation?: string | string[] | null; isAccellrt?: boolean; isMargin?: boolean }) {
  const flags = useListFlags(stockCode);
  const badges = stockBadges({ code: stockCode, notationCode: notationLetters(notation), isAccellrt, isMargin, ...flags }, options);
  if (badges.length === 0) return null;
  return (
    <span className={["kp-badges", "kp-badges-right", className].filter(Boolean).join(" ")}>
      {badges.map((b) => (
        <BadgeView key={b.kind} badge={b} />
      ))}
    </span>
  );
}
