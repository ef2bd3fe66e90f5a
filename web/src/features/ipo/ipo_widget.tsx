// e-IPO: the broker's offering pages in a frame of the "ipo" scheme, kept signed in: when the site
// says its token expired, the token is fetched again and the frame reopens at the page it was on.
import { useCallback, useEffect, useRef, useState } from "react";

import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getUserAccessToken } from "../../libraries/commands.generated";
import { openUrl } from "../../libraries/plugins/opener";
import { schemeBase } from "../../libraries/schemes";
import { frameAddress, frameMessage, ipoBase } from "./ipo_frame";

export default function IpoWidget({ record }: WidgetComponentProps) {
  // Where the frame loads: undefined until known, null where this page's frames cannot reach the scheme.
  const [base, setBase] = useState<string | null | undefined>(undefined);
  // The same for the message listener, which stands from the first draw on.
  const baseNow = useRef<string | null>(null);
  const [token, setToken] = useState("");
  // The page the site was on when it turned the token down, and the one the frame opened at.
  const lastPage = useRef("");
  const [openedAt, setOpenedAt] = useState("");
  // Each opening draws the frame anew, so its requests carry the core's current token.
  const [generation, setGeneration] = useState(0);
  // The token the frame was last opened with, and whether the site has since turned it down.
  const openedWith = useRef<string | null>(null);
  const turnedDown = useRef(false);

  useEffect(() => {
    let live = true;
    const known = (b: string | null) => {
      if (!live) return;
      baseNow.current = b;
      setBase(b);
    };
    schemeBase("ipo", ipoBase()).then(known, () => known(null));
    return () => {
      live = false;
    };
  }, []);

  // The frame opens with the first token, and again only with a token other than the one the site
  // turned down: reopening with that one would only be turned down again, over and over.
  const took = useCallback((t: string) => {
    setToken(t);
    if (!t || (openedWith.current !== null && (!turnedDown.current || t === openedWith.current))) return;
    openedWith.current = t;
    turnedDown.current = false;
    setOpenedAt(lastPage.current);
    setGeneration((g) => g + 1);
  }, []);

  const fetchToken = useCallback(() => {
    getUserAccessToken<string>().then(
      (t) => took(typeof t === "string" ? t : ""),
      (e: unknown) => console.error("get_user_access_token", e),
    );
  }, [took]);
  useEffect(() => fetchToken(), [fetchToken]);
  useCoreEventLatest<string>("update_user_tokens_in_db", (t) => {
    if (typeof t === "string") took(t);
  });

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      if (!baseNow.current) return;
      const effect = frameMessage(e.origin, e.data, baseNow.current);
      if (effect.kind === "none") return;
      console.debug("[e-IPO]", e.data);
      if (effect.kind === "download") openUrl(effect.link).catch((err: unknown) => console.error("open_url", err));
      else {
        lastPage.current = effect.lastPage;
        turnedDown.current = true;
        fetchToken();
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [fetchToken]);

  return (
    <Widget id={record.id} title="e-IPO" width={record.width} height={record.height} noResize>
      <div style={{ position: "absolute", inset: 0 }} data-testid="ipo" data-generation={generation}>
        {token && base && (
          <iframe key={generation} title="e-IPO" src={frameAddress(base, openedAt)} style={{ width: "100%", height: "100%", border: 0 }} />
        )}
        {base === null && (
          <div data-testid="ipo-elsewhere" style={{ padding: 16, opacity: 0.7 }}>
            The e-IPO pages open in the program&apos;s own window.
          </div>
        )}
      </div>
    </Widget>
  );
}
