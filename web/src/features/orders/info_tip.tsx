// An information icon whose tooltip is a bold title over its lines, as the order widgets explain a
// figure or a control.
import type { ReactNode } from "react";

import { Icon } from "../../components/common/icons";
import { Tooltip } from "../../components/common/overlays";

export function InfoTip({ title, lines, children }: { title: string; lines: readonly string[]; children?: ReactNode }) {
  const tip = (
    <div className="kp-order-tip">
      <b>{title}</b>
      {lines.map((line) => (
        <div key={line}>{line}</div>
      ))}
    </div>
  );
  return (
    <Tooltip content={tip}>
      <span className="kp-order-tip-trigger" tabIndex={0} aria-label={`About ${title}`}>
        {children} <Icon name="info" size={11} />
      </span>
    </Tooltip>
  );
}
