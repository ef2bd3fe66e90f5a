// The window asks before it closes: "about" never asks; "main" asks "Keluar Aplikasi" and logs out
// before it goes; any other window asks "Menutup Window".
import { useEffect } from "react";

import type { Confirm } from "../components/common/confirm";
import { currentWindowLabel, getCurrentWindow, type CloseRequestedEvent } from "../libraries/plugins/window";

const OK_RED = "#C8352A";

export async function handleCloseRequested(
  event: CloseRequestedEvent,
  label: string,
  confirm: Confirm,
  logout: () => Promise<void>,
): Promise<void> {
  if (label === "about") return;
  event.preventDefault();
  const win = getCurrentWindow();
  win.setFocus().catch(() => undefined);
  const main = label === "main";
  const ok = await confirm({
    title: main ? "Keluar Aplikasi" : "Menutup Window",
    message: main ? "Apakah Anda yakin akan keluar?" : "Apakah anda yakin untuk menutup window ini?",
    confirmText: "Ok",
    cancelText: "Cancel",
    confirmColor: OK_RED,
    width: 260,
  });
  if (!ok) return;
  // A failing logout rejects here and the window stays open.
  if (main) await logout();
  await win.destroy();
}

export function useCloseConfirmation(confirm: Confirm, logout: () => Promise<void>): void {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    const label = currentWindowLabel();
    getCurrentWindow()
      .onCloseRequested((event) =>
        handleCloseRequested(event, label, confirm, logout).catch((e: unknown) => {
          console.error("Failed to close the window", e);
        }),
      )
      .then(
        (unlisten) => {
          if (gone) unlisten();
          else stop = unlisten;
        },
        () => undefined,
      );
    return () => {
      gone = true;
      stop?.();
    };
  }, [confirm, logout]);
}
