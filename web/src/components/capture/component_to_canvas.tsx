// Draws its content into a canvas (html2canvas-pro, the element-to-canvas renderer), shows the
// canvas in its place and can save it as a PNG in the Download folder.
import html2canvas from "html2canvas-pro";
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";

import { BaseDirectory, writeFile } from "../../libraries/plugins/fs";

export const RENDER_DELAY_MS = 100;
export const DOWNLOAD_TOAST = "Image successfully download, please check your download folder!";

export interface ComponentToCanvasHandle {
  downloadImage(fileName: string): Promise<void>;
  isCanvasReady: boolean;
}

export type CanvasRenderer = (element: HTMLElement, options: Record<string, unknown>) => Promise<HTMLCanvasElement>;

export interface ComponentToCanvasProps {
  children?: ReactNode;
  className?: string;
  baseWidth: number;
  baseHeight: number;
  /** The renderer; html2canvas-pro unless a test gives another. */
  render?: CanvasRenderer;
}

async function canvasBytes(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("the canvas gave no picture");
  return new Uint8Array(await blob.arrayBuffer());
}

/** A download file name is a plain name: no folders, so the picture stays in the Download folder. */
export function safeFileName(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? "";
  const cleaned = base.replace(/^\.+/, "").trim();
  return cleaned === "" ? "image.png" : cleaned;
}

export const ComponentToCanvas = forwardRef<ComponentToCanvasHandle, ComponentToCanvasProps>(function ComponentToCanvas(
  { children, className, baseWidth, baseHeight, render = html2canvas as unknown as CanvasRenderer },
  ref,
) {
  const content = useRef<HTMLDivElement>(null);
  const holder = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const [ready, setReady] = useState(false);
  const [width, setWidth] = useState(0);
  const [version, setVersion] = useState(0);

  // Drawn again when the window's resize changes the container's width.
  useLayoutEffect(() => {
    const measure = () => {
      const w = holder.current?.clientWidth ?? 0;
      setWidth((old) => {
        if (old !== 0 && old !== w) setVersion((v) => v + 1);
        return w;
      });
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);

  useEffect(() => {
    setReady(false);
    const t = setTimeout(async () => {
      const el = content.current;
      if (!el) return;
      try {
        const drawn = await render(el, {
          scale: window.devicePixelRatio || 1,
          backgroundColor: null,
          useCORS: true,
          width: baseWidth,
          height: baseHeight,
          x: 0,
          y: 0,
        });
        canvas.current = drawn;
        setReady(true);
      } catch (e) {
        console.error("Error converting to canvas:", e);
      }
    }, RENDER_DELAY_MS);
    return () => clearTimeout(t);
  }, [children, baseWidth, baseHeight, version, render]);

  useImperativeHandle(
    ref,
    () => ({
      isCanvasReady: ready,
      async downloadImage(fileName: string) {
        if (!canvas.current) throw new Error("the picture is not ready");
        await writeFile(safeFileName(fileName), await canvasBytes(canvas.current), { baseDir: BaseDirectory.Download });
        toast.success(DOWNLOAD_TOAST);
      },
    }),
    [ready],
  );

  const shownHeight = width > 0 ? (baseHeight * width) / baseWidth : baseHeight;
  return (
    <div ref={holder} className={className} style={{ position: "relative", width: "100%" }}>
      <div ref={content} style={ready ? { position: "absolute", left: -100000, top: 0, width: baseWidth } : { width: baseWidth }} data-testid="canvas-content">
        {children}
      </div>
      {ready && canvas.current && (
        <img
          alt=""
          data-testid="canvas-picture"
          src={canvas.current.toDataURL("image/png")}
          style={{ width: "100%", height: shownHeight, display: "block" }}
        />
      )}
    </div>
  );
});
