// The What's New notice: opens once per version (the session row "last_whats_new" remembers the
// version last shown), again on "show-whats-new", and always in its widget form.
import { useEffect, useState } from "react";

import { useCoreEvent } from "../../context/auth/auth_provider";
import { getDatabase } from "../../context/database";
import { getVersion } from "../../libraries/plugins/app";
import { IMAGES } from "../../components/common/images";
import { WhatsNewContent as Content } from "../../components/common/whats_new";

const LAST_WHATS_NEW = "last_whats_new";

async function dueForVersion(version: string): Promise<boolean> {
  const db = await getDatabase();
  const rows = await db.select<Array<{ content?: unknown }>>("SELECT content FROM session WHERE name = $1;", [LAST_WHATS_NEW]);
  if (rows.length > 0 && String(rows[0]?.content ?? "") === version) return false;
  await db.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", [LAST_WHATS_NEW, version]);
  return true;
}

export function About({ isWidget = false }: { isWidget?: boolean }) {
  const [open, setOpen] = useState(isWidget);
  const [version, setVersion] = useState("");
  // Marked once the notice has decided whether it is due, so a browser flow knows it comes no more.
  const [decided, setDecided] = useState(false);

  useEffect(() => {
    let live = true;
    (async () => {
      const v = await getVersion();
      if (!live) return;
      setVersion(v);
      if (!isWidget && (await dueForVersion(v)) && live) setOpen(true);
    })()
      .catch((e) => console.error("[whats-new]", e))
      .finally(() => {
        if (live) setDecided(true);
      });
    return () => {
      live = false;
    };
  }, [isWidget]);

  useCoreEvent("show-whats-new", () => setOpen(true));

  if (isWidget) {
    return (
      <section data-screen="About">
        <Content version={version} heading="New Update" />
      </section>
    );
  }
  return (
    <section data-screen="About" data-decided={decided || undefined}>
      {open && (
        <div style={{ position: "fixed", inset: 0, background: "rgba(0,0,0,0.8)", zIndex: 10000, display: "flex", alignItems: "center", justifyContent: "center" }}>
          <div role="dialog" aria-label="What's New" style={{ width: 460, minHeight: 270, background: "#1E1E1E", color: "#fff", display: "flex", flexDirection: "column" }}>
            <div style={{ height: 28, display: "flex", alignItems: "center", gap: 6, padding: "0 8px", background: "#2B2B2B" }}>
              <img src={IMAGES["logoplus"]} alt="" width={16} />
              <span style={{ flex: 1, fontSize: 12 }}>What's New</span>
              <button type="button" aria-label="close" onClick={() => setOpen(false)}>
                x
              </button>
            </div>
            <Content version={version} heading="Updates" />
            <div style={{ display: "flex", justifyContent: "flex-end", padding: 12, marginTop: "auto" }}>
              <button type="button" onClick={() => setOpen(false)} style={{ width: 76, height: 30, border: "1px solid #F58220", color: "#F58220", background: "transparent" }}>
                OK
              </button>
            </div>
          </div>
        </div>
      )}
    </section>
  );
}
