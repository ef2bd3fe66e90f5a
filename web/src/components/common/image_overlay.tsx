import { useEffect } from "react";
import { createPortal } from "react-dom";

export interface ImageOverlayProps {
  visible: boolean;
  src: string;
  alt?: string;
  /** The element to cover; the whole page when missing. */
  container?: HTMLElement | null;
  zIndex?: number;
  onClose: () => void;
}

export function ImageOverlay({ visible, src, alt = "", container, zIndex = 999999, onClose }: ImageOverlayProps) {
  useEffect(() => {
    if (!visible) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [visible, onClose]);
  if (!visible) return null;
  const layer = (
    <div
      data-testid="image-overlay"
      onClick={onClose}
      style={{
        position: container ? "absolute" : "fixed",
        inset: 0,
        zIndex,
        background: "rgba(0, 0, 0, 0.8)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <img src={src} alt={alt} style={{ maxWidth: `${(10 / 12) * 100}%`, maxHeight: `${(10 / 12) * 100}%` }} />
    </div>
  );
  return createPortal(layer, container ?? document.body);
}
