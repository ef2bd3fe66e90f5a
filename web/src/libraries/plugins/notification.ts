// Desktop notifications (plugin:notification).
import { invoke } from "../core";

export type Permission = "granted" | "denied" | "default";

/** True when the desktop can show notifications. */
export const isPermissionGranted = () => invoke<boolean>("plugin:notification|is_permission_granted");
export const requestPermission = () => invoke<Permission>("plugin:notification|request_permission");
export const sendNotification = (options: { title: string; body?: string }) =>
  invoke<void>("plugin:notification|notify", { options });
