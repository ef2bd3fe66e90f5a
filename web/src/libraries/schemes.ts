// Whether this page's web view serves the program's custom schemes (ipo:, tradingview:): the
// program's own windows do; a page in an ordinary browser on the core's loopback address does not,
// and there a frame of such a scheme is worse than none (Chromium then drops the page's clicks on
// its header's menus and popovers).
export const servesSchemes = (): boolean => typeof window !== "undefined" && window.location.protocol === "app:";
