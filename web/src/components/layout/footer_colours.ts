// The footer's signal colours, for its own items and the parts features lend it alike.
export const GREEN = "#02B16D";
export const RED = "#ED1C24";
export const YELLOW = "#FFE300";
