// Markup from the broker's services (news texts, broker posts, company profiles) made safe to draw:
// text formatting and tables stay; scripts, event handlers, links, styles and everything that loads
// from elsewhere (images, frames, objects, style sheets, srcset, CSS url()) go. Attributes are
// allowed by name, not refused by name, so a handler or URL attribute the list has never heard of
// goes too; a dropped element keeps its text, except a script's or a style's.
import DOMPurify from "dompurify";

const ALLOWED_TAGS = [
  "p", "br", "hr", "div", "span", "b", "strong", "i", "em", "u", "s", "small", "sub", "sup", "mark",
  "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "code", "ul", "ol", "li", "dl", "dt", "dd",
  "table", "caption", "thead", "tbody", "tfoot", "tr", "th", "td",
];
const ALLOWED_ATTR = ["colspan", "rowspan"];

const escapeText = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

/** The markup's safe part, as markup. Where no DOM is there to parse with, the whole text is escaped. */
export function sanitizeHtml(html: string): string {
  if (!DOMPurify.isSupported) return escapeText(html);
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    KEEP_CONTENT: true,
    RETURN_TRUSTED_TYPE: false,
  });
}
