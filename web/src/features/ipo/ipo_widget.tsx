// e-IPO: the broker's offering pages in a frame of the "ipo" scheme, kept signed in: when the site
// says its token expired, the token is fetched again and the frame reopens at the page it was on.
import { useCallback, useEffect, useState } from "react";

import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getUserAccessToken } from "../../libraries/commands.generated";
import { openUrl } from "../../libraries/plugins/opener";
import { servesSchemes } from "../../libraries/schemes";
import { frameAddress, frameMessage, ipoBase } from "./ipo_frame";

const BASE = ipoBase();

export default function IpoWidget({ record }: WidgetComponentProps) {
  const [token, setToken] = useState("");
  const [lastPage, setLastPage] = useState("");
  // Each fetched token draws the frame anew, so its requests carry the core's current token.
  const [generation, setGeneration] = useState(0);

  const fetchToken = useCallback(() => {
    getUserAccessToken<string>().then(
      (t) => {
        setToken(typeof t === "string" ? t : "");
        setGeneration((g) => g + 1);
      },
      (e: unknown) => console.error("get_user_access_token", e),
    );
  }, []);
  useEffect(() => fetchToken(), [fetchToken]);
  useCoreEventLatest<string>("update_user_tokens_in_db", (t) => {
    if (typeof t === "string") setToken(t);
  });

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      const effect = frameMessage(e.origin, e.data, BASE);
      if (effect.kind === "none") return;
      console.debug("[e-IPO]", e.data);
      if (effect.kind === "download") openUrl(effect.link).catch((err: unknown) => console.error("open_url", err));
      else {
        setLastPage(effect.lastPage);
        fetchToken();
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [fetchToken]);

  return (
    <Widget id={record.id} title="e-IPO" width={record.width} height={record.height} noResize>
      <div style={{ position: "absolute", inset: 0 }} data-testid="ipo" data-generation={generation}>
        {token && servesSchemes() && (
          <iframe key={`${generation}:${lastPage}`} title="e-IPO" src={frameAddress(BASE, lastPage)} style={{ width: "100%", height: "100%", border: 0 }} />
        )}
        {!servesSchemes() && (
          <div data-testid="ipo-elsewhere" style={{ padding: 16, opacity: 0.7 }}>
            The e-IPO pages open in the program&apos;s own window.
          </div>
        )}
      </div>
    </Widget>
  );
}
