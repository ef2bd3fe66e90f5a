// A stock's corporate news: its news-engine figures, the news of the chosen kind (dividend, public
// expose, rights issue, shareholders' meeting) and its news list, each item opening on a click.
// The services' texts are drawn only through the page's sanitiser.
import { useState } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { SafeHtml } from "../../components/common/safe_html";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { toThousandFormat } from "../../libraries/format";
import {
  getCorporateNews,
  getCorporateNewsDeviden,
  getCorporateNewsPublicExpose,
  getCorporateNewsRightIssue,
  getCorporateNewsRups,
  newsEngine,
} from "../../libraries/commands.generated";
import { shortDate } from "./corporate_events";

export interface NewsItem {
  created_date: string;
  title: string;
  filename: string;
  file_location: string;
  news_info_id: string;
}

interface NewsEngineFigures {
  stock: string;
  lastupdate: string;
  lastprice: number;
  outshared: number;
  marketcap: number;
}

type KindRow = Record<string, string>;

// The news commands by kind, with the rows each item shows.
const KIND_NEWS: Record<string, { title: string; load(code: string): Promise<{ data?: KindRow[] | null }>; rows: [string, string, boolean?][] }> = {
  DIVIDEND: {
    title: "Dividend",
    load: (code) => getCorporateNewsDeviden(code),
    rows: [["Cash Dividend", "cashDividen"], ["Cum Date", "cumDate", true], ["Ex Date", "exDate", true], ["Recording Date", "recordingDate", true], ["Payment Date", "paymentDate", true]],
  },
  "PUBLIC-EXPOSE": {
    title: "Public Expose",
    load: (code) => getCorporateNewsPublicExpose(code),
    rows: [["Date", "date", true], ["Time", "time"], ["Place", "place"]],
  },
  "RIGHT-ISSUE": {
    title: "Right Issue",
    load: (code) => getCorporateNewsRightIssue(code),
    rows: [["Ratio", "ratio"], ["Price", "price"], ["Cum Date", "cumDate", true], ["Ex Date", "exDate", true], ["Recording Date", "recordingDate", true], ["Period", "period"]],
  },
  RUPS: {
    title: "RUPS",
    load: (code) => getCorporateNewsRups(code),
    rows: [["Date", "date", true], ["Time", "time"], ["Place", "place"]],
  },
};

/** The kinds that have news of their own. */
export const hasKindNews = (action: string) => Object.prototype.hasOwnProperty.call(KIND_NEWS, action.toUpperCase());

// The news list of the news engine: its full list, not only what came since a day.
const NEWS_OPS = "1";
const NEWS_HISTORY = "0";

export function CorporateNews({ stockCode, action, onClose }: { stockCode: string; action: string; onClose?: () => void }) {
  return (
    <aside className="kp-corp-news" data-testid="corporate-news" data-stock={stockCode} aria-label={`Corporate news ${stockCode}`}>
      <div className="kp-corp-news-head">
        <span>{stockCode}</span>
        {onClose && (
          <button type="button" className="kp-icon-button" onClick={onClose}>
            Close
          </button>
        )}
      </div>
      <Figures key={`f-${stockCode}`} stockCode={stockCode} />
      {hasKindNews(action) && <KindNews key={`k-${stockCode}-${action}`} stockCode={stockCode} action={action.toUpperCase()} />}
      <NewsList key={`n-${stockCode}`} stockCode={stockCode} />
    </aside>
  );
}

function Figures({ stockCode }: { stockCode: string }) {
  const { data } = useCommandData(() => newsEngine<NewsEngineFigures>("4", stockCode));
  if (!data || !data.stock) return null;
  return (
    <dl className="kp-corp-figures" data-testid="corporate-news-figures">
      <dt>Last Price</dt>
      <dd>{toThousandFormat(data.lastprice)}</dd>
      <dt>Outstanding Shares</dt>
      <dd>{toThousandFormat(data.outshared)}</dd>
      <dt>Market Cap</dt>
      <dd>{toThousandFormat(data.marketcap)}</dd>
    </dl>
  );
}

function KindNews({ stockCode, action }: { stockCode: string; action: string }) {
  const kind = KIND_NEWS[action];
  const { data, loading, error, retry } = useCommandData(() => kind.load(stockCode));
  const items = Array.isArray(data?.data) ? data.data : [];
  return (
    <section data-testid="corporate-kind-news" data-kind={action}>
      <h5>{kind.title}</h5>
      <DataStateWrapper loading={loading} error={error} isEmpty={items.length === 0} emptyMessage="No Data" onRetry={retry}>
        {items.map((item, i) => (
          <dl key={i} className="kp-corp-rows kp-corp-action-card">
            {kind.rows.map(([label, member, date]) => (
              <div key={member} style={{ display: "contents" }}>
                <dt>{label}</dt>
                <dd>{date ? shortDate(item[member]) : item[member] ? <SafeHtml inline html={String(item[member])} /> : "-"}</dd>
              </div>
            ))}
          </dl>
        ))}
      </DataStateWrapper>
    </section>
  );
}

function NewsList({ stockCode }: { stockCode: string }) {
  const { data, loading, error, retry } = useCommandData(() => getCorporateNews<{ data?: NewsItem[] | null }>(stockCode, NEWS_OPS, NEWS_HISTORY));
  const [open, setOpen] = useState<string | null>(null);
  const items = Array.isArray(data?.data) ? data.data : [];
  return (
    <section data-testid="corporate-news-list">
      <h5>News</h5>
      <DataStateWrapper loading={loading} error={error} isEmpty={items.length === 0} emptyMessage="No news" onRetry={retry}>
        {items.map((item) => {
          const id = item.news_info_id;
          const expanded = open === id;
          return (
            <div key={id} data-testid="corporate-news-item" data-id={id}>
              <button type="button" className="kp-corp-news-item" aria-expanded={expanded} onClick={() => setOpen(expanded ? null : id)}>
                <span className="kp-corp-news-date">{item.created_date}</span>
                <br />
                <SafeHtml inline html={item.title} />
              </button>
              {expanded && (
                <div className="kp-corp-news-text" data-testid="corporate-news-text">
                  <SafeHtml html={item.title} testId="corporate-news-body" />
                  <div className="kp-corp-news-date">{item.filename}</div>
                </div>
              )}
            </div>
          );
        })}
      </DataStateWrapper>
    </section>
  );
}
