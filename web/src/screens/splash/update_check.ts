// The update checks: the splash installs any newer version quietly; the sign-in asks the user to
// accept it first (the only button is "Ok": an update that is found must be installed).
import { toast } from "sonner";

import type { Confirm } from "../../components/common/confirm";
import { invoke } from "../../libraries/core";
import { relaunch } from "../../libraries/plugins/process";
import { check, type Update } from "../../libraries/plugins/updater";

export async function isDevBuild(): Promise<boolean> {
  return (await invoke<boolean>("is_dev")) === true;
}

/** The splash's check. Resolves with the status line; a found update ends in a relaunch. */
export async function checkForUpdates(setStatus: (status: string) => void): Promise<void> {
  try {
    if (await isDevBuild()) {
      setStatus("Dev Version: Update process skipped");
      return;
    }
    const update = await check();
    if (update) {
      setStatus(`Installing update ${update.version}...`);
      await update.downloadAndInstall();
      await relaunch();
      // The program is going away; nothing after this may run.
      await new Promise<never>(() => undefined);
    }
    setStatus("Update check complete");
  } catch (e) {
    console.error("[checkForUpdates] ", e);
    setStatus("Update check failed");
  }
}

/** The check before every sign-in; failures let the sign-in go on. */
export async function handleUpdates(confirm: Confirm): Promise<void> {
  let update: Update | null = null;
  try {
    if (await isDevBuild()) return;
    update = await check();
    if (!update) return;
    await confirm({
      title: `Update to v${update.version}`,
      message: "Your application is out of date, please update to the latest version!",
      confirmText: "Ok",
      confirmOnly: true,
    });
    toast.info(`Installing update v${update.version} (${update.date ?? ""})`, { style: { width: 440 } });
    await update.downloadAndInstall();
    await confirm({
      title: "Update Success",
      message: `Update v${update.version} installed successfully`,
      confirmText: "Ok",
      confirmOnly: true,
      width: 260,
    });
    await relaunch();
    await new Promise<never>(() => undefined);
  } catch (e) {
    // When the check itself failed no version is known, and the toast names none.
    toast.error(update ? `Failed to install update v${update.version}` : "Failed to install update");
    console.error("Failed to updates", e);
  }
}
