// Full loads of this window's document. A full load rebuilds every store from storage, which is
// what a sign-out and the device screens need; tests replace the loader.
export type PageLoader = (url: string, replace: boolean) => void;

const browserLoader: PageLoader = (url, replace) => {
  if (replace) window.location.replace(url);
  else window.location.assign(url);
};

let loader: PageLoader = browserLoader;

export function loadPage(url: string, replace = false): void {
  loader(url, replace);
}

/** null goes back to the browser's own loading. */
export function setPageLoader(next: PageLoader | null): void {
  loader = next ?? browserLoader;
}
