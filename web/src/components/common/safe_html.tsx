// A service's markup drawn through the page's sanitiser (libraries/safe_html.ts); never draw such
// markup any other way.
import { createElement, useMemo, type CSSProperties } from "react";

import { sanitizeHtml } from "../../libraries/safe_html";

export interface SafeHtmlProps {
  html: string;
  /** Drawn in a span, inside a line of text or a button. */
  inline?: boolean;
  className?: string;
  style?: CSSProperties;
  testId?: string;
}

export function SafeHtml({ html, inline = false, className, style, testId }: SafeHtmlProps) {
  const clean = useMemo(() => sanitizeHtml(html), [html]);
  return createElement(inline ? "span" : "div", { className, style, "data-testid": testId, dangerouslySetInnerHTML: { __html: clean } });
}
