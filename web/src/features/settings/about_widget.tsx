// What's New in a frame of its own: this version's release notes, at the frame's fixed size.
import { useEffect, useState } from "react";

import { WhatsNewContent } from "../../components/common/whats_new";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getVersion } from "../../libraries/plugins/app";

export default function AboutWidget({ record }: WidgetComponentProps) {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let live = true;
    getVersion()
      .then((v) => live && setVersion(v))
      .catch((e: unknown) => console.error("[whats-new]", e));
    return () => {
      live = false;
    };
  }, []);
  return (
    <Widget id={record.id} title="What's New" width={460} height={270} noMin noMax noResize>
      <section data-screen="About" style={{ height: "100%", overflowY: "auto" }}>
        <WhatsNewContent version={version} heading="New Update" />
      </section>
    </Widget>
  );
}
