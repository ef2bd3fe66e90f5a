// The advanced-order terms: read from the broker's page once, accepted after scrolling to the end.
// Whether they were accepted is the session row "sku_adv_order_status" ("1"), which the core writes.
import { useEffect, useRef, useState } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { getDatabase } from "../../context/database";
import { fetchPageContent, updateSkuAdvOrder } from "../../libraries/commands.generated";

async function sessionRow(name: string): Promise<string> {
  const db = await getDatabase();
  const rows = await db.select<Array<{ content?: unknown }>>("SELECT content from session WHERE name = $1 LIMIT 1", [name]);
  return rows.length ? String(rows[0].content ?? "") : "";
}

export async function advancedTermsAccepted(): Promise<boolean> {
  try {
    return (await sessionRow("sku_adv_order_status")) === "1";
  } catch (e) {
    console.error(e);
    return false;
  }
}

const DROPPED = "script, iframe, frame, object, embed, base, meta, link, form";

/**
 * The page's markup with nothing that runs: no scripts or frames, no handler attributes and no
 * script addresses. The page comes from outside, so it is shown as content only.
 */
export function inertMarkup(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  doc.querySelectorAll(DROPPED).forEach((el) => el.remove());
  doc.querySelectorAll("*").forEach((el) => {
    for (const attr of [...el.attributes]) {
      const name = attr.name.toLowerCase();
      const value = attr.value.replace(/[\s\u0000-\u001f]/g, "").toLowerCase();
      if (name.startsWith("on") || ((name === "href" || name === "src" || name === "action" || name === "xlink:href") && value.startsWith("javascript:"))) {
        el.removeAttribute(attr.name);
      }
    }
  });
  return doc.body.innerHTML;
}

export function AdvanceOrderTnc({ onClose, onAccepted }: { onClose(): void; onAccepted(): void }) {
  const [html, setHtml] = useState("");
  // A page that could not be read leaves the body empty (and the button off), not loading for good.
  const [loading, setLoading] = useState(true);
  const [atEnd, setAtEnd] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const accept = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    let live = true;
    sessionRow("sku_adv_order_url")
      .then((url) => fetchPageContent<string>(url))
      .then((text) => live && setHtml(inertMarkup(String(text ?? ""))))
      .catch((e: unknown) => console.error(e))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, []);

  const scrolled = () => {
    const el = body.current;
    if (el && html && el.scrollHeight - el.scrollTop - el.clientHeight < 1) setAtEnd(true);
  };
  useEffect(scrolled, [html]);

  const agree = async () => {
    if (!atEnd || busy) return;
    setBusy(true);
    setFailed(false);
    try {
      await updateSkuAdvOrder();
      onAccepted();
    } catch (e) {
      console.error(e);
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="kp-order-backdrop" onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), void agree())}>
      <div role="dialog" aria-label="Syarat dan Ketentuan" className="kp-order-tnc">
        <div className="kp-order-dialog-title">
          <span>Syarat dan Ketentuan</span>
          <button type="button" className="kp-icon-button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div ref={body} className="kp-order-tnc-body" onScroll={scrolled} tabIndex={0}>
          {html ? <div dangerouslySetInnerHTML={{ __html: html }} /> : loading && <LoadingSpinner size={24} />}
        </div>
        {failed && <div role="alert">Failed to save the agreement, please try again</div>}
        <button ref={accept} type="button" className="kp-button-orange" disabled={!atEnd || busy} onClick={() => void agree()}>
          Ok, Saya Setuju
        </button>
      </div>
    </div>
  );
}
