// The release notes of this version, drawn by the What's New notice and by its widget.
import type { ReactNode } from "react";

export const WHATS_NEW = [
  "**e-IPO** — Pesan saham IPO langsung dari Kovra+, mulai dari lihat jadwal sampai pantau penjatahan",
  "**Broker Flow** — Penambahan filter by investor type untuk analisis foreign/domestic flow yang lebih detail",
  "**Calendar Corporate Action** — Tambahan table view untuk tracking jadwal dan milestone corporate action secara lebih terstruktur",
  "**Stock Heatmap** — Visualisasi pergerakan saham secara market-wide dalam bentuk heatmap, dikelompokkan berdasarkan sektor, untuk memantau kondisi pasar secara sekilas",
  "**Watchlist Revamp** — Toggle tampilan Compact vs Detailed pada watchlist sesuai preferensi user",
  "**UI & UX Improvements** — Berbagai penyempurnaan tampilan dan pengalaman pengguna di seluruh aplikasi",
];

/** Text between a pair of "**" in bold, the pair itself dropped. */
export function boldMarked(text: string): ReactNode[] {
  return text.split("**").map((part, i) => (i % 2 === 1 ? <b key={i}>{part}</b> : <span key={i}>{part}</span>));
}

export function WhatsNewContent({ version, heading }: { version: string; heading: string }) {
  return (
    <div style={{ padding: 12, fontSize: 12 }}>
      <p style={{ margin: "0 0 8px" }}>
        Current version: <b>{version}</b>
      </p>
      <div style={{ border: "1px solid #4A4A4A", borderRadius: 4, padding: 8 }}>
        <h3 style={{ margin: "0 0 6px", fontSize: 12 }}>{heading}</h3>
        <ul style={{ listStyle: "circle", margin: 0, paddingLeft: 18, fontSize: 12 }}>
          {WHATS_NEW.map((line) => (
            <li key={line}>{boldMarked(line)}</li>
          ))}
        </ul>
      </div>
      <p style={{ margin: "8px 0 0" }}>
        Note: Best view on resolution 1920x1080 px and scale 100%
      </p>
    </div>
  );
}

