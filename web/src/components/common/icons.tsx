// The page's line icons: one 24 × 24 drawing each, stroked in the current text colour so a button's
// colour is its icon's colour. Drawn as data so a screen asks for an icon by name.
import type { ReactElement, SVGProps } from "react";

const line = (d: string) => <path d={d} />;

const DRAWINGS = {
  "caret-up": <path d="M7 14l5-5 5 5z" fill="currentColor" stroke="none" />,
  "caret-down": <path d="M7 10l5 5 5-5z" fill="currentColor" stroke="none" />,
  "caret-left": <path d="M14 7l-5 5 5 5z" fill="currentColor" stroke="none" />,
  "caret-right": <path d="M10 7l5 5-5 5z" fill="currentColor" stroke="none" />,
  "chevron-up": line("M6 15l6-6 6 6"),
  "chevron-down": line("M6 9l6 6 6-6"),
  "chevron-left": line("M15 6l-6 6 6 6"),
  "chevron-right": line("M9 6l6 6-6 6"),
  "chevron-double-left": line("M12 6l-6 6 6 6M18 6l-6 6 6 6"),
  "chevron-double-right": line("M6 6l6 6-6 6M12 6l6 6-6 6"),
  check: line("M5 12.5l4.5 4.5L19 7.5"),
  cross: line("M6 6l12 12M18 6L6 18"),
  "check-circle": (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M8 12.5l2.8 2.8L16.5 9.5")}
    </>
  ),
  "cross-circle": (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M9 9l6 6M15 9l-6 6")}
    </>
  ),
  "toast-check": (
    <>
      <circle cx="12" cy="12" r="10" fill="currentColor" stroke="none" />
      <path d="M7.5 12.5l3 3 6-6" stroke="#FFFFFF" />
    </>
  ),
  eye: (
    <>
      {line("M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z")}
      <circle cx="12" cy="12" r="3" />
    </>
  ),
  "eye-slash": (
    <>
      {line("M2 12s3.6-7 10-7c2 0 3.7.7 5.1 1.6M22 12s-3.6 7-10 7c-2 0-3.7-.7-5.1-1.6")}
      {line("M9.9 9.9a3 3 0 0 0 4.2 4.2M3 3l18 18")}
    </>
  ),
  lock: (
    <>
      <rect x="5" y="11" width="14" height="10" rx="2" />
      {line("M8 11V7a4 4 0 0 1 8 0v4")}
    </>
  ),
  unlock: (
    <>
      <rect x="5" y="11" width="14" height="10" rx="2" />
      {line("M8 11V7a4 4 0 0 1 7.7-1.5")}
    </>
  ),
  plus: line("M12 5v14M5 12h14"),
  minus: line("M5 12h14"),
  "plus-circle": (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M12 8v8M8 12h8")}
    </>
  ),
  "minus-circle": (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M8 12h8")}
    </>
  ),
  play: <path d="M8 5v14l11-7z" />,
  pause: line("M9 5v14M15 5v14"),
  save: (
    <>
      {line("M5 3h11l3 3v15H5z")}
      {line("M8 3v5h7V3M8 21v-7h8v7")}
    </>
  ),
  refresh: line("M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5"),
  filter: line("M4 5h16l-6 7v6l-4 2v-8z"),
  info: (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M12 11v6M12 7.5v.5")}
    </>
  ),
  clock: (
    <>
      <circle cx="12" cy="12" r="9" />
      {line("M12 7v5l3 2")}
    </>
  ),
  calendar: (
    <>
      <rect x="4" y="5" width="16" height="16" rx="2" />
      {line("M4 10h16M8 3v4M16 3v4")}
    </>
  ),
  envelope: (
    <>
      <rect x="3" y="5" width="18" height="14" rx="2" />
      {line("M3 7l9 6 9-6")}
    </>
  ),
  headphone: line("M4 15v-3a8 8 0 0 1 16 0v3M4 15h3v5H4zM17 15h3v5h-3z"),
  search: (
    <>
      <circle cx="11" cy="11" r="6" />
      {line("M20 20l-4.5-4.5")}
    </>
  ),
  "grid-view": line("M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z"),
  "list-view": line("M9 6h11M9 12h11M9 18h11M4 6h1M4 12h1M4 18h1"),
  "table-view": (
    <>
      <rect x="3" y="4" width="18" height="16" rx="1" />
      {line("M3 9h18M3 14.5h18M9 4v16")}
    </>
  ),
  "watchlist-add": line("M4 6h10M4 11h10M4 16h6M17 13v8M13 17h8"),
  "watchlist-rename": line("M4 6h10M4 11h7M4 16h4M14 20l1-4 5-5 3 3-5 5z"),
  "watchlist-delete": line("M4 6h10M4 11h10M4 16h6M14 14l6 6M20 14l-6 6"),
  delete: line("M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6"),
  edit: line("M4 20l1-5L16 4l4 4L9 19zM14 6l4 4"),
  compare: line("M7 4v16M7 4L4 7M7 4l3 3M17 20V4M17 20l-3-3M17 20l3-3"),
  detail: (
    <>
      <rect x="4" y="3" width="16" height="18" rx="2" />
      {line("M8 8h8M8 12h8M8 16h5")}
    </>
  ),
  "less-or-equal": line("M17 4L7 9l10 5M7 19h10"),
  "greater-or-equal": line("M7 4l10 5-10 5M7 19h10"),
  badge: line("M12 3l2.5 2 3.2-.3.8 3.1 2.5 2.2-1.4 2.9.4 3.2-3.1.9-1.9 2.6-3-1.3-3 1.3-1.9-2.6-3.1-.9.4-3.2L3 10l2.5-2.2.8-3.1 3.2.3z"),
  "balance-sheet": (
    <>
      {line("M12 4v16M6 20h12M4 8h16")}
      {line("M4 8l-2 6h4zM20 8l-2 6h4z")}
    </>
  ),
  "chart-line": line("M4 4v16h16M7 15l4-4 3 3 5-6"),
  "chart-bar": line("M4 4v16h16M8 16v-4M12 16V8M16 16v-6"),
  "chart-pie": line("M12 3v9h9A9 9 0 1 1 12 3zM15 3.5A9 9 0 0 1 20.5 9H15z"),
  performance: line("M3 17l6-6 4 4 8-8M15 7h6v6"),
  dot: <circle cx="12" cy="12" r="4" fill="currentColor" stroke="none" />,
  dropdown: line("M4 6h16M4 12h10M4 18h6M16 15l3 3 3-3"),
  desktop: line("M3 5h18v11H3zM9 20h6M12 16v4"),
  mobile: line("M7 3h10v18H7zM11 18h2"),
  close: line("M6 6l12 12M18 6L6 18"),
  menu: line("M4 6h16M4 12h16M4 18h16"),
  more: (
    <>
      <circle cx="5" cy="12" r="1.5" fill="currentColor" />
      <circle cx="12" cy="12" r="1.5" fill="currentColor" />
      <circle cx="19" cy="12" r="1.5" fill="currentColor" />
    </>
  ),
  star: line("M12 3l2.8 5.7 6.2.9-4.5 4.4 1 6.2L12 17.3 6.5 20.2l1-6.2L3 9.6l6.2-.9z"),
  bell: line("M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 21h4"),
  user: (
    <>
      <circle cx="12" cy="8" r="4" />
      {line("M4 21a8 8 0 0 1 16 0")}
    </>
  ),
  setting: (
    <>
      <circle cx="12" cy="12" r="3" />
      {line("M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1")}
    </>
  ),
  download: line("M12 4v11M7 10l5 5 5-5M4 20h16"),
  upload: line("M12 20V9M7 14l5-5 5 5M4 4h16"),
  share: (
    <>
      <circle cx="6" cy="12" r="2.5" />
      <circle cx="18" cy="6" r="2.5" />
      <circle cx="18" cy="18" r="2.5" />
      {line("M8.2 10.8l7.6-3.6M8.2 13.2l7.6 3.6")}
    </>
  ),
  copy: (
    <>
      <rect x="8" y="8" width="12" height="12" rx="2" />
      {line("M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3")}
    </>
  ),
  expand: line("M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"),
  collapse: line("M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5"),
  warning: line("M12 3l10 18H2zM12 10v5M12 18v.5"),
  camera: (
    <>
      {line("M3 8h4l2-3h6l2 3h4v12H3z")}
      <circle cx="12" cy="13.5" r="3.5" />
    </>
  ),
} satisfies Record<string, ReactElement>;

export type IconName = keyof typeof DRAWINGS;

export const ICON_NAMES = Object.keys(DRAWINGS) as IconName[];

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "name"> {
  name: IconName;
  /** Width and height in px; 16 unless given. */
  size?: number;
  /** A label makes the icon an image for screen readers; without one it is decoration. */
  label?: string;
}

export function Icon({ name, size = 16, label, ...rest }: IconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      data-icon={name}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      {...rest}
    >
      {DRAWINGS[name]}
    </svg>
  );
}
