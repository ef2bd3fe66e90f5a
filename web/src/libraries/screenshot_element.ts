// A thumbnail of one element of the page: the window is photographed by the core, the element's
// rectangle is cut out at the display's pixel ratio (past the window's menu and frame) and shrunk
// to 360 px wide.
import { invoke } from "./core";
import { getName } from "./plugins/app";
import { base64ToBytes, bytesToBase64, readFile } from "./plugins/fs";
import { platform } from "./plugins/os";
import { clearScreenshots, getScreenshotableWindows, getWindowScreenshot } from "./plugins/screenshots";

export const THUMBNAIL_WIDTH = 360;

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface CaptureDeps {
  /** Cuts the rectangle (in picture pixels) out of a PNG into a new PNG. */
  cropPng(png: Uint8Array, rect: CropRect): Promise<Uint8Array>;
  platform(): string;
  devicePixelRatio(): number;
  /** The page's view in CSS pixels; the window's inner size when not given. */
  viewportSize?(): Size;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The width and height in a PNG's header, or null for bytes that are no PNG. */
export function pngSize(png: Uint8Array): Size | null {
  if (png.length < 24 || PNG_SIGNATURE.some((b, i) => png[i] !== b)) return null;
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/**
 * Where the page's top-left corner lies in the picture of its window. The picture holds the whole
 * window: the frame and title bar when there are any, and the application menu above the page. The
 * page fills the rest, at the bottom, with equal frame edges at its left, right and bottom.
 */
export function pageOffset(picture: Size | null, viewport: Size, ratio: number): { x: number; y: number } {
  if (!picture) return { x: 0, y: 0 };
  const x = Math.max(0, Math.round((picture.width - viewport.width * ratio) / 2));
  const y = Math.max(0, Math.round(picture.height - viewport.height * ratio) - x);
  return { x, y };
}

/** The canvas way of cutting a rectangle out of a PNG. */
export async function cropPngWithCanvas(png: Uint8Array, rect: CropRect): Promise<Uint8Array> {
  const blob = new Blob([png as BlobPart], { type: "image/png" });
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(rect.width));
  canvas.height = Math.max(1, Math.round(rect.height));
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2d canvas");
  ctx.drawImage(bitmap, rect.x, rect.y, rect.width, rect.height, 0, 0, rect.width, rect.height);
  bitmap.close?.();
  const out = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!out) throw new Error("the canvas gave no picture");
  return new Uint8Array(await out.arrayBuffer());
}

const defaultDeps: CaptureDeps = {
  cropPng: cropPngWithCanvas,
  platform,
  devicePixelRatio: () => (typeof window !== "undefined" && window.devicePixelRatio) || 1,
};

const windowViewport = (): Size => ({ width: window.innerWidth, height: window.innerHeight });

/** The PNG of the program's main window. */
async function windowPicture(deps: CaptureDeps): Promise<Uint8Array> {
  if (deps.platform() === "windows") return base64ToBytes(await invoke<string>("take_screenshot"));
  try {
    await clearScreenshots();
  } catch (e) {
    console.error("Failed to clear screenshot: ", e);
  }
  const [pkgName, appName] = await Promise.all([
    invoke<string>("get_cargo_pkg_name").catch(() => ""),
    getName().catch(() => ""),
  ]);
  const windows = await getScreenshotableWindows();
  const found = windows.find((w) => (pkgName && w.appName === pkgName) || (appName && w.appName === appName));
  if (!found) throw new Error("No window of this application can be captured");
  return readFile(await getWindowScreenshot(found.id));
}

/** "data:image/png;base64,..." of the element with this id, 360 px wide. */
export async function screenshotElement(elementId: string, deps: CaptureDeps = defaultDeps): Promise<string> {
  const element = document.getElementById(elementId);
  if (!element) throw new Error(`Element #${elementId} not found`);
  const picture = await windowPicture(deps);
  const box = element.getBoundingClientRect();
  const ratio = deps.devicePixelRatio() || 1;
  const offset = pageOffset(pngSize(picture), (deps.viewportSize ?? windowViewport)(), ratio);
  const cut = await deps.cropPng(picture, {
    x: offset.x + box.left * ratio,
    y: offset.y + box.top * ratio,
    width: box.width * ratio,
    height: box.height * ratio,
  });
  const resized = await invoke<number[]>("resize_image", { imageBytes: Array.from(cut), targetWidth: THUMBNAIL_WIDTH });
  return `data:image/png;base64,${bytesToBase64(Uint8Array.from(resized))}`;
}
